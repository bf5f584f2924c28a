// The device page's plots, drawn from /api/device: Vс and V in one, t and P in the
// other; a day without a record is a gap in the line, not a zero.
'use strict';
(function () {
  const volume = document.getElementById('plot-volume');
  const state = document.getElementById('plot-state');
  if (!volume || typeof Chart === 'undefined') {
    return;
  }
  for (const note of document.querySelectorAll('.plots .noscript')) {
    note.hidden = true;
  }
  fetch(volume.dataset.src, { credentials: 'same-origin' })
    .then(function (reply) { return reply.json(); })
    .then(function (data) {
      const rows = data.records || [];
      const labels = rows.map(function (r) { return r.date; });
      const series = function (name) {
        return rows.map(function (r) { return r.missing || r[name] === null ? null : r[name]; });
      };
      const line = function (label, values, color, axis) {
        return { label: label, data: values, borderColor: color, backgroundColor: color,
                 spanGaps: false, pointRadius: 2, yAxisID: axis };
      };
      const vc = series('Vc');
      new Chart(volume, {
        type: 'line',
        data: { labels: labels, datasets: [line('Vс, м3', vc, '#1f5fa8', 'y'), line('V, м3', series('V'), '#7a9cc6', 'y')] },
        options: { animation: false, responsive: true }
      });
      new Chart(state, {
        type: 'line',
        data: { labels: labels, datasets: [line('t, °C', series('t'), '#c0392b', 'y'), line('P, бар', series('P'), '#27864a', 'p')] },
        options: { animation: false, responsive: true, scales: { p: { position: 'right' } } }
      });
      // What was drawn, for whoever checks the page.
      volume.dataset.points = String(vc.filter(function (v) { return v !== null; }).length);
    })
    .catch(function () { volume.dataset.points = 'error'; });
}());
