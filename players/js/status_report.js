// Play-status reports to the media server ("palyStatus.do"), sent one after another so the
// server sees them in the order they happened. A failed report is not retried: the learner's
// playback must not wait on bookkeeping.
import { statusReport } from './movie_params.js';

export class StatusReporter {
  constructor(root, ids) {
    this._root = root;
    this._ids = ids;
    this._queue = Promise.resolve();
    this.sent = []; // report texts in order, for the pages' own diagnostics
  }

  // `text`: "status=start", "status=paused", "status=play", "status=end" or "page=N".
  report(text) {
    this.sent.push(text);
    const address = statusReport(this._root, this._ids, text);
    this._queue = this._queue
      .then(() => fetch(address, { cache: 'no-store', keepalive: true }))
      .then((response) => response.arrayBuffer())
      .catch(() => {});
    return this._queue;
  }
}
