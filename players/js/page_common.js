// What every player page reads from its address: parameters, media root, ids, language, logo.
import { readParams, intParam, textParam, mediaRoot } from './movie_params.js';
import { chooseLanguage, textsFor } from './texts.js';

export function pageSetup() {
  const params = readParams(window.location.search);
  const language = chooseLanguage(params.get('lang'), navigator.language);
  document.documentElement.lang = language === 'en' ? 'en' : 'zh-CN';
  const logoPath = textParam(params, 'playLogoPath');
  return {
    params,
    root: mediaRoot(params, window.location.origin),
    courseId: intParam(params, 'courseId', 0),
    fileId: intParam(params, 'fileId', 0),
    t: textsFor(language),
    language,
    logo: textParam(params, 'showPlayLogo') === 'true' && logoPath !== ''
      ? { path: logoPath, location: intParam(params, 'playLogoLocation', 0) } : null,
  };
}

// Where the permission reply's play logo goes: 1 top left, 2 top right, 3 bottom left,
// 4 bottom right; anything else top right.
export function logoCorner(location) {
  return { 1: 'top-left', 2: 'top-right', 3: 'bottom-left', 4: 'bottom-right' }[location] || 'top-right';
}

// The play logo over `container`; a logo that does not load is left out.
export function addLogo(container, logo) {
  if (!logo || !logo.path) return null;
  const image = document.createElement('img');
  image.className = `play-logo ${logoCorner(logo.location)}`;
  image.alt = '';
  image.addEventListener('error', () => image.remove());
  image.src = logo.path;
  container.append(image);
  return image;
}
