// The FLV loader that mpegts.js uses for the media server (its `customLoader`).
//
// The server's request parser wants both ends of the byte range on every request, prefixes the
// data of a request that does not start at 0 with a 13-byte FLV header, and ends each connection
// after at most 50 MiB. So this loader keeps its own byte position, writes "start=<position>&
// end=<to + 1, or 0 for the end of the file>" on every request, drops that header, and when a
// connection ends before the file does (or brings no byte for a while) connects again from
// where it stopped. Only after several reconnects in a row that bring nothing does it give up.

export const FLV_HEADER = Uint8Array.of(0x46, 0x4c, 0x56, 0x01, 0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00);

export const LOADER_DEFAULTS = {
  watchdogMs: 15000, // a connection that brings no byte for this long is dropped and made again
  retryDelaysMs: [0, 250, 500, 1000, 2000, 4000], // waits before reconnect 1, 2, … without progress
  onRequest: null, // called with each request address (diagnostics)
};

// The request address for bytes [from, to] of the file (`to` -1: to the end). `end` is exclusive.
export function rangeRequest(base, from, to) {
  return `${base}&start=${from}&end=${to >= 0 ? to + 1 : 0}`;
}

// True when `bytes` (at least 13) begin with an FLV file header.
export function isFlvHeader(bytes) {
  return bytes.length >= FLV_HEADER.length && bytes[0] === 0x46 && bytes[1] === 0x4c && bytes[2] === 0x56;
}

class HttpStatusError extends Error {
  constructor(status) {
    super(`HTTP ${status}`);
    this.status = status;
  }
}

// Makes the loader class on top of the library's `BaseLoader`, `LoaderStatus` and `LoaderErrors`
// (passed in, so the class can be tested without a browser). `fetchImpl` and `options` are for tests.
export function makeFlvLoader({ BaseLoader, LoaderStatus, LoaderErrors }, fetchImpl = (...a) => fetch(...a),
  options = {}) {
  const settings = { ...LOADER_DEFAULTS, ...options };
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  return class FlvLoader extends BaseLoader {
    static isSupported() {
      return typeof fetch === 'function' && typeof ReadableStream === 'function';
    }

    constructor(seekHandler, config) {
      super('orin-flv-loader');
      this._config = config;
      this._needStash = true;
      this._aborted = false;
      this._controller = null;
      this.requests = 0; // connections made, for diagnostics
    }

    destroy() {
      if (this.isWorking()) this.abort();
      super.destroy();
    }

    open(dataSource, range) {
      this._base = dataSource.url;
      this._from = range.from;
      this._to = range.to; // -1: to the end
      this._position = range.from;
      this._fileSize = null;
      this._received = 0;
      this._aborted = false;
      this._status = LoaderStatus.kConnecting;
      this._run();
    }

    abort() {
      this._aborted = true;
      if (this._controller) this._controller.abort();
      this._status = LoaderStatus.kComplete;
    }

    _done() {
      if (this._to >= 0 && this._position > this._to) return true;
      return this._fileSize !== null && this._position >= this._fileSize;
    }

    async _run() {
      let fruitless = 0;
      let lastError = null;
      while (!this._aborted) {
        const before = this._position;
        try {
          await this._connect();
          lastError = null;
        } catch (error) {
          if (this._aborted) return;
          if (error instanceof HttpStatusError && error.status >= 400 && error.status < 500) {
            // Nothing there, or not allowed: connecting again cannot help.
            this._fail(LoaderErrors.HTTP_STATUS_CODE_INVALID, error.status, error.message);
            return;
          }
          lastError = error;
        }
        if (this._aborted) return;
        if (this._done()) {
          this._status = LoaderStatus.kComplete;
          if (this._onComplete) this._onComplete(this._from, this._position - 1);
          return;
        }
        fruitless = this._position > before ? 0 : fruitless + 1;
        if (fruitless >= settings.retryDelaysMs.length) {
          const status = lastError instanceof HttpStatusError ? lastError.status : -1;
          this._fail(LoaderErrors.UNRECOVERABLE_EARLY_EOF, status,
            lastError ? lastError.message : 'the connection keeps ending without data');
          return;
        }
        const wait = settings.retryDelaysMs[fruitless];
        if (wait > 0) await sleep(wait);
      }
    }

    _fail(type, code, msg) {
      this._status = LoaderStatus.kError;
      if (this._onError) this._onError(type, { code, msg });
    }

    // One connection from the current position, read until it ends. Resolves when the stream
    // ended (early or not); rejects on an HTTP error or a network error.
    async _connect() {
      const from = this._position;
      const controller = new AbortController();
      this._controller = controller;
      let watchdog = null;
      const arm = () => {
        clearTimeout(watchdog);
        watchdog = setTimeout(() => controller.abort(), settings.watchdogMs);
      };
      arm();
      this.requests += 1;
      const address = rangeRequest(this._base, from, this._to);
      if (settings.onRequest) settings.onRequest(address);
      try {
        const response = await fetchImpl(address, {
          signal: controller.signal, cache: 'no-store', credentials: 'same-origin',
        });
        if (this._aborted) return;
        if (response.status !== 200 && response.status !== 206) throw new HttpStatusError(response.status);
        this._status = LoaderStatus.kBuffering;
        const length = Number(response.headers.get('Content-Length'));
        const reader = response.body.getReader();
        let held = from > 0 ? new Uint8Array(0) : null; // the first 13 bytes of a start>0 answer
        let firstData = true;
        for (;;) {
          const { done, value } = await reader.read();
          if (this._aborted) {
            reader.cancel().catch(() => {});
            return;
          }
          if (done) break;
          arm();
          let chunk = value;
          if (held !== null) {
            const joined = new Uint8Array(held.length + chunk.length);
            joined.set(held);
            joined.set(chunk, held.length);
            if (joined.length < FLV_HEADER.length) {
              held = joined;
              continue;
            }
            const dropped = isFlvHeader(joined) ? FLV_HEADER.length : 0;
            chunk = joined.subarray(dropped);
            held = null;
            if (firstData) this._learnSize(from, length, dropped);
          } else if (firstData) {
            this._learnSize(from, length, 0);
          }
          firstData = false;
          if (chunk.length === 0) continue;
          this._deliver(chunk);
        }
        if (held !== null && held.length > 0 && !isFlvHeader(held)) this._deliver(held);
      } finally {
        clearTimeout(watchdog);
        if (this._controller === controller) this._controller = null;
      }
    }

    // The file's size, from the first answer that runs to the end of the file.
    _learnSize(from, contentLength, dropped) {
      if (!Number.isFinite(contentLength) || contentLength <= 0) return;
      const media = contentLength - dropped;
      if (this._to < 0 && this._fileSize === null) this._fileSize = from + media;
      if (from === this._from && this._onContentLengthKnown) this._onContentLengthKnown(media);
    }

    _deliver(bytes) {
      const buffer = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength
        ? bytes.buffer : bytes.slice().buffer;
      const at = this._position;
      this._position += bytes.byteLength;
      this._received += bytes.byteLength;
      if (this._onDataArrival) this._onDataArrival(buffer, at, this._received);
    }
  };
}
