// Document pages (SWF movies) shown with Ruffle: one player that loads one page at a time (two
// overlapping loads leave a blank stage), previous / next, a loading indicator, and a message
// with retry when a page does not load. Ruffle resolves load() even for a missing file, so a
// page counts as loaded only once the player reports its metadata.
/* global RufflePlayer */

export const RUFFLE_CONFIG = {
  autoplay: 'on',
  unmuteOverlay: 'hidden',
  splashScreen: false,
  contextMenu: 'off',
  letterbox: 'off', // the page's own background fills the stage beside it
  backgroundColor: '#FFFFFF',
  warnOnUnsupportedContent: false,
  showSwfDownload: false,
  polyfills: false,
  allowScriptAccess: false,
  openUrlMode: 'deny',
  upgradeToHttps: false,
  logLevel: 'error',
};

const ARROW_LEFT = '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"><path d="M15 5l-7 7 7 7"/></svg>';
const ARROW_RIGHT = '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"><path d="M9 5l7 7-7 7"/></svg>';

function element(tag, className, attributes = {}) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
  return made;
}

export class DocumentView {
  // options: pages (count), pageRequest(page) → address, t (texts), onPageShown(page),
  // loadTimeoutMs (default 15000), compact (smaller toolbar for the three-screen page).
  constructor(container, options) {
    this.options = options;
    this.t = options.t;
    this.pages = Math.max(0, options.pages | 0);
    this.shownPage = 0;   // the page on the stage, 0 before the first
    this._wanted = 0;     // the page asked for last
    this._loading = false;
    this.error = null;
    this._build(container);
  }

  _build(container) {
    const t = this.t;
    const root = element('div', `document${this.options.compact ? ' compact' : ''}`);
    this.root = root;
    this.stage = element('div', 'stage');
    this.ruffle = RufflePlayer.newest().createPlayer();
    this.ruffle.classList.add('ruffle');
    this.stage.append(this.ruffle);

    this.spinner = element('div', 'spinner', { role: 'status', 'aria-label': t('loading') });
    this.spinner.append(element('div', 'spinner-ring'));
    this.stage.append(this.spinner);

    this.message = element('div', 'message', { role: 'alert', hidden: '' });
    this.messageTitle = element('p', 'message-title');
    this.messageDetail = element('p', 'message-detail');
    const retry = element('button', 'retry', { type: 'button' });
    retry.textContent = t('retry');
    retry.addEventListener('click', () => this.retry());
    this.message.append(this.messageTitle, this.messageDetail, retry);
    this.stage.append(this.message);

    const toolbar = element('div', 'pager');
    this.previousButton = element('button', 'icon previous', { type: 'button', 'aria-label': t('previousPage'), title: t('previousPage') });
    this.previousButton.innerHTML = ARROW_LEFT;
    this.previousButton.addEventListener('click', () => this.previous());
    this.pageText = element('span', 'page-number');
    this.nextButton = element('button', 'icon next', { type: 'button', 'aria-label': t('nextPage'), title: t('nextPage') });
    this.nextButton.innerHTML = ARROW_RIGHT;
    this.nextButton.addEventListener('click', () => this.next());
    toolbar.append(this.previousButton, this.pageText, this.nextButton);
    root.append(this.stage, toolbar);
    container.append(root);
    this._updatePager();
    if (this.pages === 0) this._showError(t('noPages'), '', false);
  }

  // Shows `page` (clamped to the document). Pages asked for while one loads wait; only the
  // last of them is loaded next.
  showPage(page) {
    if (this.pages === 0) return;
    this._wanted = Math.min(Math.max(page | 0, 1), this.pages);
    this._updatePager();
    if (!this._loading) this._loadWanted();
  }

  next() {
    this.showPage((this._wanted || this.shownPage) + 1);
  }

  previous() {
    this.showPage((this._wanted || this.shownPage) - 1);
  }

  retry() {
    const page = this._wanted || 1;
    this.shownPage = 0;
    this.showPage(page);
  }

  async _loadWanted() {
    this._loading = true;
    while (this._wanted !== this.shownPage) {
      const page = this._wanted;
      this._setLoading(true);
      try {
        await this._load(page);
        this.shownPage = page;
        this._hideMessage();
        if (this.options.onPageShown) this.options.onPageShown(page);
      } catch (error) {
        if (this._wanted === page) {
          this._showError(this.t('documentFailed'), `${this.t('page', { page, pages: this.pages })}: ${error.message}`, true);
          break;
        }
      }
    }
    this._setLoading(false);
    this._loading = false;
    this._updatePager();
  }

  _load(page) {
    const url = this.options.pageRequest(page);
    const limit = this.options.loadTimeoutMs || 15000;
    return new Promise((resolve, reject) => {
      const loaded = () => {
        clearTimeout(timer);
        resolve();
      };
      const timer = setTimeout(() => {
        this.ruffle.removeEventListener('loadedmetadata', loaded);
        reject(new Error('no page arrived'));
      }, limit);
      this.ruffle.addEventListener('loadedmetadata', loaded, { once: true });
      Promise.resolve(this.ruffle.load({ ...RUFFLE_CONFIG, url })).catch((error) => {
        clearTimeout(timer);
        this.ruffle.removeEventListener('loadedmetadata', loaded);
        reject(error instanceof Error ? error : new Error(String(error)));
      });
    });
  }

  handleKey(event) {
    const actions = { ArrowLeft: () => this.previous(), ArrowRight: () => this.next(), ' ': () => this.next(),
      PageUp: () => this.previous(), PageDown: () => this.next() };
    const action = actions[event.key];
    if (!action || event.ctrlKey || event.altKey || event.metaKey) return false;
    event.preventDefault();
    action();
    return true;
  }

  _setLoading(loading) {
    this.spinner.hidden = !loading;
  }

  _showError(title, detail, canRetry) {
    this.messageTitle.textContent = title;
    this.messageDetail.textContent = detail;
    this.message.querySelector('.retry').hidden = !canRetry;
    this.message.hidden = false;
    this.error = { title, detail };
  }

  _hideMessage() {
    this.message.hidden = true;
    this.error = null;
  }

  _updatePager() {
    const page = this._wanted || this.shownPage;
    this.pageText.textContent = this.pages > 0 ? this.t('page', { page: page || 1, pages: this.pages }) : '';
    this.previousButton.disabled = page <= 1;
    this.nextButton.disabled = page >= this.pages;
  }
}
