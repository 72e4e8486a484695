// Interface texts in Chinese and English. The language comes from the page's "lang" parameter
// ("zh…" or "en…"), else from the browser's language.
const TEXTS = {
  zh: {
    play: '播放', pause: '暂停', mute: '静音', unmute: '取消静音', volume: '音量', fullscreen: '全屏',
    exitFullscreen: '退出全屏', speed: '倍速', seek: '进度', loading: '正在加载…', retry: '重试',
    videoFailed: '视频加载失败', documentFailed: '课件页面加载失败', cuesFailed: '课件目录加载失败，可手动翻页',
    mediaServerDown: '无法连接到本地媒体服务，请关闭播放窗口后重新播放。', details: '详情',
    previousPage: '上一页', nextPage: '下一页', page: '第 {page} / {pages} 页', noPages: '此课件没有页面',
    resumed: '已从上次观看的 {time} 处继续播放', rewind: '后退 5 秒', forward: '前进 5 秒',
  },
  en: {
    play: 'Play', pause: 'Pause', mute: 'Mute', unmute: 'Unmute', volume: 'Volume', fullscreen: 'Full screen',
    exitFullscreen: 'Exit full screen', speed: 'Speed', seek: 'Position', loading: 'Loading…', retry: 'Retry',
    videoFailed: 'The video could not be loaded', documentFailed: 'The document page could not be loaded',
    cuesFailed: 'The page cues could not be loaded; turn the pages by hand',
    mediaServerDown: 'The local media service cannot be reached. Close the play window and play the file again.',
    details: 'Details', previousPage: 'Previous page', nextPage: 'Next page', page: 'Page {page} / {pages}',
    noPages: 'This document has no pages', resumed: 'Resumed at {time}, where you left off',
    rewind: 'Back 5 s', forward: 'Forward 5 s',
  },
};

export function chooseLanguage(param, browserLanguage) {
  const wanted = (param || browserLanguage || 'zh').toLowerCase();
  return wanted.startsWith('en') ? 'en' : 'zh';
}

// A text function for `language`: t('page', {page: 2, pages: 5}).
export function textsFor(language) {
  const table = TEXTS[language] || TEXTS.zh;
  return (key, values = {}) => (table[key] || key).replace(/\{(\w+)\}/g, (_, name) => String(values[name] ?? ''));
}

// "m:ss", or "h:mm:ss" from an hour on.
export function formatTime(seconds) {
  const whole = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = String(whole % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}
