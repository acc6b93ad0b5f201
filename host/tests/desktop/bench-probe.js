// Timing probe built into the benchmark's copy of the interface (index.html), so that the
// desktop app and the baseline browser report the same events the same way: the first
// frame with the invoice editor, then (in the desktop host) host round trips.
(() => {
  const report = (name, value) =>
    fetch(`http://127.0.0.1:47219/__probe?${name}=${encodeURIComponent(value)}`, { mode: 'no-cors' }).catch(() => {});

  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  };

  async function roundTrips() {
    const bridge = window.__TALLYVANE__;
    if (!bridge) return report('done', 1);
    const exists = () => bridge.invoke('plugin:fs|exists', { path: 'probe.pdf', options: { baseDir: 7 } });
    const empty = () => fetch('tallyvane-ipc://localhost/', { method: 'OPTIONS' });
    const times = { exists: [], empty: [] };
    for (let i = 0; i < 20; i++) await Promise.all([exists(), empty()]);
    // The page's clock is coarse: time batches of sequential calls, per call.
    const batch = 25;
    for (let i = 0; i < 20; i++) {
      for (const [name, call] of [['exists', exists], ['empty', empty]]) {
        const start = performance.now();
        for (let j = 0; j < batch; j++) await call();
        times[name].push((performance.now() - start) / batch);
      }
    }
    await report('exists', median(times.exists));
    await report('empty', median(times.empty));
    report('done', 1);
  }

  const observer = new MutationObserver(() => {
    if (!document.getElementById('client-name')) return;
    observer.disconnect();
    // The frame that shows the editor is painted between this callback and the timer.
    requestAnimationFrame(() =>
      setTimeout(() => {
        report('painted', Date.now());
        setTimeout(roundTrips, 1500);
      }),
    );
  });
  observer.observe(document, { childList: true, subtree: true });
})();
