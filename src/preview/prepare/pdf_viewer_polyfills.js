(function () {
  'use strict';
  // The engine's streams cannot be iterated with for await, which pdf.js does for text.
  if (typeof ReadableStream === 'function' && !ReadableStream.prototype[Symbol.asyncIterator]) {
    ReadableStream.prototype.values = function (options) {
      const reader = this.getReader();
      const preventCancel = !!(options && options.preventCancel);
      return {
        next() { return reader.read(); },
        async return(value) {
          if (!preventCancel) {
            try { await reader.cancel(value); } catch (e) { /* already closed */ }
          }
          reader.releaseLock();
          return { done: true, value };
        },
        [Symbol.asyncIterator]() { return this; }
      };
    };
    ReadableStream.prototype[Symbol.asyncIterator] = ReadableStream.prototype.values;
  }
  function report(text) {
    const line = document.getElementById('tsln-pdf-msg');
    if (line) line.textContent = text;
  }
  window.addEventListener('error', function (e) {
    const target = e.target;
    const address = target instanceof Element ? (target.src || target.href) : '';
    if (address) {
      report('Could not load ' + address + ' \u2014 the engine refused it.');
    } else {
      const message = (e.error && e.error.message) || e.message;
      report('PDF viewer script error: ' + (message || e));
    }
  }, true);
  window.addEventListener('unhandledrejection', function (e) {
    const reason = e.reason;
    report('PDF viewer failed: ' + (reason && reason.message ? reason.message : reason));
  });
})();
