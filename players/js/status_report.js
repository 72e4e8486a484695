// Play-status and position reports to the media server ("palyStatus.do"), sent one after another
// so the server sees them in the order they happened. A failed report is not retried: the learner's
// playback must not wait on bookkeeping.
import { statusReport } from './movie_params.js';

export class StatusReporter {
  constructor(root, ids) {
    this._root = root;
    this._ids = ids;
    this._queue = Promise.resolve();
    this.sent = []; // report texts in order, for the pages' own diagnostics
    this.lastPosition = null; // the last position sent
  }

  // `text`: "status=start", "status=paused", "status=play", "status=end" or "page=N".
  report(text) {
    this.sent.push(text);
    return this._send(text);
  }

  // Where the video stands, in whole seconds: the client keeps it as the point to resume at.
  // Not a play status, so it stays out of `sent`.
  position(seconds) {
    const whole = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
    this.lastPosition = whole;
    return this._send(`position=${whole}`);
  }

  _send(text) {
    const address = statusReport(this._root, this._ids, text);
    this._queue = this._queue
      .then(() => fetch(address, { cache: 'no-store', keepalive: true }))
      .then((response) => response.arrayBuffer())
      .catch(() => {});
    return this._queue;
  }
}
