// The video player of the pages: FLV from the media server through mpegts.js (our own loader),
// with the controls a learner expects, a loading indicator, a message with retry when the media
// cannot be loaded, resume at a given second, and the play-status reports.
/* global mpegts */
import { makeFlvLoader } from './flv_loader.js';
import { formatTime } from './texts.js';
import { addLogo } from './page_common.js';

const SPEEDS = [0.5, 0.75, 1, 1.25, 1.5, 2];
// While the video plays, where it stands is reported this often (seconds of the video).
const POSITION_EVERY_SECONDS = 5;
const STEP_SECONDS = 5;
const CONTROLS_HIDE_MS = 3000;

const ICONS = {
  play: '<svg viewBox="0 0 24 24"><path d="M8 5.5v13l10.5-6.5z"/></svg>',
  pause: '<svg viewBox="0 0 24 24"><path d="M7 5h3.5v14H7zM13.5 5H17v14h-3.5z"/></svg>',
  volume: '<svg viewBox="0 0 24 24"><path d="M4 9.5h3.5L12 5v14l-4.5-4.5H4z"/><path d="M15 8.5a5 5 0 0 1 0 7M17.5 6a8.5 8.5 0 0 1 0 12" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/></svg>',
  muted: '<svg viewBox="0 0 24 24"><path d="M4 9.5h3.5L12 5v14l-4.5-4.5H4z"/><path d="M15.5 9.5l5 5m0-5l-5 5" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/></svg>',
  fullscreen: '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"><path d="M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5"/></svg>',
  exitFullscreen: '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"><path d="M9 4v5H4M15 4v5h5M9 20v-5H4M15 20v-5h5"/></svg>',
  rewind: '<svg viewBox="0 0 24 24"><path d="M11 6v12L3 12zM20 6v12l-8-6z"/></svg>',
  forward: '<svg viewBox="0 0 24 24"><path d="M13 6v12l8-6zM4 6v12l8-6z"/></svg>',
};

function element(tag, className, attributes = {}) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
  return made;
}

// mpegts.js holds back the end of stream it is asked for while segments are still being appended
// (the whole file arrived faster than it was appended) and keeps that held-back end across a
// flush. A seek to where nothing is buffered flushes and loads from there; the end it held back
// then ends the new stream with nothing, or next to nothing, of the new position in it, and the
// video jumps to its end. A flush starts the stream over, so the held-back end goes with it; the
// new load asks for its own end when it completes. Only this instance's controller is wrapped,
// and only when it is the one this was written against.
function dropHeldEndOnFlush(player) {
  const engine = player && player._player_engine;
  const mse = engine && engine._mse_controller;
  if (!mse || typeof mse.flush !== 'function' || typeof mse._hasPendingEos !== 'boolean') return false;
  const flush = mse.flush.bind(mse);
  mse.flush = () => {
    mse._hasPendingEos = false;
    flush();
  };
  return true;
}

export class VideoPlayer {
  // options: requestBase (video request without its range), reporter (StatusReporter),
  // t (texts), startSeconds, logo ({path, location} or null), autoplay (default true).
  constructor(container, options) {
    this.options = options;
    this.t = options.t;
    this.container = container;
    this._resumeAt = options.startSeconds > 0 ? options.startSeconds : 0;
    this._announceResume = this._resumeAt > 0;
    this._started = false;
    this._paused = false;
    this._ended = false;
    this._player = null;
    this.firstFrameAt = null; // performance.now() of the first timeupdate past 0 (benchmarks)
    this.requestLog = []; // every media request address, in order (diagnostics, tests)
    this._keyframeTimes = [];
    this._build();
    this._bindVideo();
    this._load();
  }

  // --- building ---

  _build() {
    const t = this.t;
    const root = element('div', 'player');
    this.root = root;
    this.video = element('video', 'video', { playsinline: '' });
    this.video.preload = 'auto';
    root.append(this.video);

    this.logo = addLogo(root, this.options.logo);

    this.spinner = element('div', 'spinner', { role: 'status', 'aria-label': t('loading') });
    this.spinner.append(element('div', 'spinner-ring'), Object.assign(element('div', 'spinner-text'), { textContent: t('loading') }));
    root.append(this.spinner);

    this.bigPlay = element('button', 'big-play', { type: 'button', 'aria-label': t('play'), hidden: '' });
    this.bigPlay.innerHTML = ICONS.play;
    this.bigPlay.addEventListener('click', () => this.play());
    root.append(this.bigPlay);

    this.message = element('div', 'message', { role: 'alert', hidden: '' });
    this.messageTitle = element('p', 'message-title');
    this.messageDetail = element('p', 'message-detail');
    this.retryButton = element('button', 'retry', { type: 'button' });
    this.retryButton.textContent = t('retry');
    this.retryButton.addEventListener('click', () => this.retry());
    this.message.append(this.messageTitle, this.messageDetail, this.retryButton);
    root.append(this.message);

    this.toast = element('div', 'toast', { hidden: '' });
    root.append(this.toast);

    const controls = element('div', 'controls');
    this.controls = controls;
    this.seekBar = element('input', 'seek', { type: 'range', min: '0', max: '0', step: 'any', value: '0', 'aria-label': t('seek') });
    const bar = element('div', 'bar');
    this.playButton = this._button('toggle', t('play'), ICONS.play, () => this.togglePlay());
    const rewind = this._button('rewind', t('rewind'), ICONS.rewind, () => this.rewind());
    const forward = this._button('forward', t('forward'), ICONS.forward, () => this.wind());
    this.timeText = element('span', 'time');
    this.timeText.textContent = '0:00 / 0:00';
    const spacer = element('span', 'spacer');
    this.muteButton = this._button('mute', t('mute'), ICONS.volume, () => this.toggleMute());
    this.volumeBar = element('input', 'volume', { type: 'range', min: '0', max: '1', step: '0.05', value: '1', 'aria-label': t('volume') });
    this.speedSelect = element('select', 'speed', { 'aria-label': t('speed'), title: t('speed') });
    for (const speed of SPEEDS) {
      const option = element('option', '', { value: String(speed) });
      option.textContent = `${speed}×`;
      if (speed === 1) option.selected = true;
      this.speedSelect.append(option);
    }
    this.fullscreenButton = this._button('fullscreen', t('fullscreen'), ICONS.fullscreen, () => this.toggleFullscreen());
    bar.append(this.playButton, rewind, forward, this.timeText, spacer, this.muteButton, this.volumeBar,
      this.speedSelect, this.fullscreenButton);
    controls.append(this.seekBar, bar);
    root.append(controls);
    this.container.append(root);

    this.seekBar.addEventListener('input', () => {
      this._dragging = true;
      this._showTime(Number(this.seekBar.value));
    });
    this.seekBar.addEventListener('change', () => {
      this._dragging = false;
      this.seek(Number(this.seekBar.value));
    });
    this.volumeBar.addEventListener('input', () => {
      this.video.volume = Number(this.volumeBar.value);
      this.video.muted = this.video.volume === 0;
    });
    this.speedSelect.addEventListener('change', () => this.setSpeed(Number(this.speedSelect.value)));
    this.video.addEventListener('click', () => this.togglePlay());
    this.video.addEventListener('dblclick', () => this.toggleFullscreen());
    document.addEventListener('fullscreenchange', () => this._updateFullscreenButton());
    root.addEventListener('mousemove', () => this._showControls());
    root.addEventListener('mouseleave', () => this._hideControlsSoon(300));
  }

  _button(name, label, icon, action) {
    const button = element('button', `icon ${name}`, { type: 'button', 'aria-label': label, title: label });
    button.innerHTML = icon;
    button.addEventListener('click', action);
    return button;
  }

  _bindVideo() {
    const v = this.video;
    v.addEventListener('loadedmetadata', () => {
      this._updateDuration();
      this._applyResume();
    });
    v.addEventListener('durationchange', () => this._updateDuration());
    v.addEventListener('timeupdate', () => {
      if (this.firstFrameAt === null && v.currentTime > 0) this.firstFrameAt = performance.now();
      const reported = this.options.reporter.lastPosition;
      const due = reported === null || Math.abs(v.currentTime - reported) >= POSITION_EVERY_SECONDS;
      if (this._started && !v.seeking && due) this._reportPosition();
      if (!this._dragging) this.seekBar.value = String(v.currentTime);
      this._showTime(v.currentTime);
      this._paintBuffered();
    });
    v.addEventListener('progress', () => this._paintBuffered());
    v.addEventListener('waiting', () => this._setLoading(true));
    v.addEventListener('seeking', () => this._setLoading(true));
    v.addEventListener('seeked', () => {
      this._setLoading(v.readyState < 3);
      if (this._started) this._reportPosition();
    });
    // The page goes (the window loads another movie or closes): where the video stood is kept.
    window.addEventListener('pagehide', () => {
      if (this._started && !this._ended) this._reportPosition();
    });
    v.addEventListener('canplay', () => this._setLoading(false));
    v.addEventListener('playing', () => {
      this._setLoading(false);
      this._hideMessage();
      this.bigPlay.hidden = true;
      if (!this._started) {
        this._started = true;
        this.options.reporter.report('status=start');
      } else if (this._paused) {
        this.options.reporter.report('status=play');
      }
      this._paused = false;
      this._ended = false;
      this._updatePlayButton();
      this._hideControlsSoon();
    });
    v.addEventListener('pause', () => {
      if (this._started && !this._paused) {
        this._paused = true;
        this.options.reporter.report('status=paused');
        if (!v.ended) this._reportPosition();
      }
      this._updatePlayButton();
      this._showControls();
    });
    v.addEventListener('ended', () => {
      if (!this._ended) {
        this._ended = true;
        this.options.reporter.report('status=end');
        this.options.reporter.position(0); // watched to the end: the next viewing starts over
      }
      this._updatePlayButton();
      this._showControls();
    });
    v.addEventListener('volumechange', () => {
      this.muteButton.innerHTML = v.muted || v.volume === 0 ? ICONS.muted : ICONS.volume;
      this.muteButton.setAttribute('aria-label', v.muted ? this.t('unmute') : this.t('mute'));
      this.volumeBar.value = String(v.muted ? 0 : v.volume);
    });
    v.addEventListener('error', () => {
      const error = v.error;
      this.showError(this.t('videoFailed'), error ? `MediaError ${error.code} ${error.message || ''}` : '');
    });
  }

  // --- loading ---

  _load() {
    this._setLoading(true);
    this._hideMessage();
    const requests = this.requestLog;
    const Loader = makeFlvLoader(mpegts, undefined, { onRequest: (address) => requests.push(address) });
    const base = this.options.requestBase;
    const player = mpegts.createPlayer({ type: 'flv', isLive: false, url: base }, {
      enableWorker: false,
      lazyLoad: true,
      lazyLoadMaxDuration: 45,
      lazyLoadRecoverDuration: 15,
      accurateSeek: true, // land where the learner asked, not on the keyframe before it
      autoCleanupSourceBuffer: true,
      autoCleanupMaxBackwardDuration: 120,
      autoCleanupMinBackwardDuration: 60,
      customLoader: Loader,
    });
    this._player = player;
    player.on(mpegts.Events.METADATA_ARRIVED, (metadata) => {
      const times = metadata && metadata.keyframes && metadata.keyframes.times;
      if (Array.isArray(times)) this._keyframeTimes = times.filter(Number.isFinite);
    });
    player.on(mpegts.Events.ERROR, (type, detail, info) => {
      this.showError(this.t('videoFailed'), (info && info.msg) || `${type}: ${detail}`);
    });
    player.attachMediaElement(this.video);
    dropHeldEndOnFlush(player);
    player.load();
    if (this.options.autoplay !== false) this.play();
  }

  _applyResume() {
    const at = this._resumeAt;
    this._resumeAt = 0;
    const duration = this.video.duration;
    if (!(at > 0) || (Number.isFinite(duration) && at >= duration - 1)) return;
    this.video.currentTime = at;
    if (this._announceResume) this._showToast(this.t('resumed', { time: formatTime(at) }));
    this._announceResume = false;
  }

  _reportPosition() {
    this.options.reporter.position(this.video.currentTime);
  }

  // Shows the message in place of the picture and stops loading.
  showError(title, detail) {
    this._setLoading(false);
    this.messageTitle.textContent = title;
    this.messageDetail.textContent = detail || '';
    this.message.hidden = false;
    this.bigPlay.hidden = true;
    this.error = { title, detail };
  }

  _hideMessage() {
    this.message.hidden = true;
    this.error = null;
  }

  // Loads again from the position reached (the retry button).
  retry() {
    const position = this.video.currentTime;
    if (this._player) {
      this._player.destroy();
      this._player = null;
    }
    this._resumeAt = position > 0 ? position : this.options.startSeconds || 0;
    this._load();
    this.video.playbackRate = Number(this.speedSelect.value);
  }

  // --- commands ---

  play() {
    const started = this._player ? this._player.play() : this.video.play();
    if (started && typeof started.catch === 'function') {
      started.catch(() => {
        // Blocked without a user gesture, or interrupted by a new load: offer the button.
        if (this.video.paused && !this.error) this.bigPlay.hidden = false;
      });
    }
  }

  pause() {
    this.video.pause();
  }

  togglePlay() {
    if (this.error) return;
    if (this.video.paused || this.video.ended) this.play();
    else this.pause();
  }

  // The keyframe times of the file's index, in seconds (empty before the metadata came).
  keyframeTimes() {
    return this._keyframeTimes.slice();
  }

  seek(seconds) {
    const duration = this.video.duration;
    if (!Number.isFinite(duration) || duration <= 0) return;
    this.video.currentTime = Math.min(Math.max(seconds, 0), Math.max(duration - 0.1, 0));
  }

  rewind() {
    this.seek(this.video.currentTime - STEP_SECONDS);
    this._showControls();
  }

  wind() {
    this.seek(this.video.currentTime + STEP_SECONDS);
    this._showControls();
  }

  setSpeed(rate) {
    if (!SPEEDS.includes(rate)) return;
    this.video.defaultPlaybackRate = rate;
    this.video.playbackRate = rate;
    this.speedSelect.value = String(rate);
  }

  toggleMute() {
    if (this.video.muted || this.video.volume === 0) {
      this.video.muted = false;
      if (this.video.volume === 0) this.video.volume = 0.5;
    } else {
      this.video.muted = true;
    }
  }

  changeVolume(step) {
    this.video.muted = false;
    this.video.volume = Math.min(1, Math.max(0, this.video.volume + step));
  }

  toggleFullscreen() {
    const target = this.options.fullscreenElement || this.root;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (target.requestFullscreen) target.requestFullscreen().catch(() => {});
  }

  // The keys of the page (the window forwards space, left and right through the page functions).
  handleKey(event) {
    const actions = {
      ' ': () => this.togglePlay(),
      ArrowLeft: () => this.rewind(),
      ArrowRight: () => this.wind(),
      ArrowUp: () => this.changeVolume(0.1),
      ArrowDown: () => this.changeVolume(-0.1),
      f: () => this.toggleFullscreen(),
      m: () => this.toggleMute(),
    };
    const action = actions[event.key];
    if (!action || event.ctrlKey || event.altKey || event.metaKey) return false;
    event.preventDefault();
    action();
    return true;
  }

  // --- showing ---

  _setLoading(loading) {
    this.spinner.hidden = !loading || Boolean(this.error);
  }

  _updateDuration() {
    const duration = this.video.duration;
    this.seekBar.max = Number.isFinite(duration) ? String(duration) : '0';
    this._showTime(this.video.currentTime);
  }

  _showTime(seconds) {
    this.timeText.textContent = `${formatTime(seconds)} / ${formatTime(this.video.duration)}`;
    const duration = this.video.duration;
    const played = Number.isFinite(duration) && duration > 0 ? (seconds / duration) * 100 : 0;
    this.seekBar.style.setProperty('--played', `${played}%`);
  }

  _paintBuffered() {
    const v = this.video;
    const duration = v.duration;
    if (!Number.isFinite(duration) || duration <= 0) return;
    let end = 0;
    for (let i = 0; i < v.buffered.length; i += 1) {
      if (v.buffered.start(i) <= v.currentTime + 0.5) end = Math.max(end, v.buffered.end(i));
    }
    this.seekBar.style.setProperty('--buffered', `${(end / duration) * 100}%`);
  }

  _updatePlayButton() {
    const paused = this.video.paused || this.video.ended;
    this.playButton.innerHTML = paused ? ICONS.play : ICONS.pause;
    const label = paused ? this.t('play') : this.t('pause');
    this.playButton.setAttribute('aria-label', label);
    this.playButton.title = label;
  }

  _updateFullscreenButton() {
    const full = Boolean(document.fullscreenElement);
    this.fullscreenButton.innerHTML = full ? ICONS.exitFullscreen : ICONS.fullscreen;
    this.fullscreenButton.title = full ? this.t('exitFullscreen') : this.t('fullscreen');
  }

  _showControls() {
    this.root.classList.remove('idle');
    this._hideControlsSoon();
  }

  _hideControlsSoon(delay = CONTROLS_HIDE_MS) {
    clearTimeout(this._idleTimer);
    this._idleTimer = setTimeout(() => {
      if (!this.video.paused && !this.error) this.root.classList.add('idle');
    }, delay);
  }

  _showToast(text) {
    this.toast.textContent = text;
    this.toast.hidden = false;
    clearTimeout(this._toastTimer);
    this._toastTimer = setTimeout(() => { this.toast.hidden = true; }, 4000);
  }
}
