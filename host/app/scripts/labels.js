// The labels of the window and web view this page runs in, as one read-only global that
// is there before any script of the page.
(() => {
  'use strict';
  const metadata = Object.freeze({
    currentWindow: Object.freeze({ label: __TALLYVANE_WINDOW_LABEL__ }),
    currentWebview: Object.freeze({ windowLabel: __TALLYVANE_WINDOW_LABEL__, label: __TALLYVANE_WEBVIEW_LABEL__ }),
  });
  Object.defineProperty(window, '__TALLYVANE_METADATA__', {
    value: metadata,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
