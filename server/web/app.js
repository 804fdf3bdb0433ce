// The operator's page: the latest position of every account it may see, live, and an account's
// track of a day. One canvas draws every marker, so ten thousand accounts stay smooth.
'use strict';

const FRESH = '#2e7d32';
const STALE = '#9e9e9e';
const LISTED = 200;  // accounts listed beside the map at most
const LABELLED = 100;  // up to this many markers carry their ID and age beside them; more: on hover

const view = {
  map: null, renderer: null, markers: new Map(), positions: new Map(), staleMs: 120000,
  selected: null, track: null, trackPoints: 0, fitted: false, stream: null,
};

function el(id) { return document.getElementById(id); }

function ageText(ms) {
  const s = Math.max(0, Math.round((Date.now() - ms) / 1000));
  if (s < 120) return s + ' s';
  if (s < 7200) return Math.round(s / 60) + ' min';
  if (s < 172800) return Math.round(s / 3600) + ' h';
  return Math.round(s / 86400) + ' days';
}

function labelOf(id) {
  const p = view.positions.get(id);
  return p.id + ' · ' + ageText(p.ms);
}

// A few markers are labelled for good; many would be thousands of elements, so they show their
// label on hover only.
function label() {
  const permanent = view.markers.size <= LABELLED;
  for (const [id, m] of view.markers) {
    const t = m.getTooltip();
    if (t.options.permanent !== permanent) {
      m.unbindTooltip();
      m.bindTooltip(() => labelOf(id), { permanent: permanent, direction: 'right', offset: [6, 0] });
    }
    if (permanent) m.setTooltipContent(labelOf(id));
  }
}

function colourOf(p) { return Date.now() - p.ms > view.staleMs ? STALE : FRESH; }

function onEarth(p) { return Math.abs(p.lat) <= 90 && Math.abs(p.lon) <= 180; }

async function getJson(path) {
  const r = await fetch(path, { credentials: 'same-origin' });
  if (r.status === 401) { showLogin(''); throw new Error('logged out'); }
  if (!r.ok) throw new Error(path + ': ' + r.status);
  return r.json();
}

function place(p) {
  if (!onEarth(p)) return;
  view.positions.set(p.id, p);
  let m = view.markers.get(p.id);
  if (!m) {
    m = L.circleMarker([p.lat, p.lon], {
      renderer: view.renderer, radius: 6, weight: 1, color: '#222', fillOpacity: 0.9,
      fillColor: colourOf(p),
    });
    m.bindTooltip(() => labelOf(p.id));
    m.on('click', () => select(p.id));
    m.addTo(view.map);
    view.markers.set(p.id, m);
  } else {
    m.setLatLng([p.lat, p.lon]);
    m.setStyle({ fillColor: colourOf(p) });
  }
}

async function loadPositions() {
  let after = null;
  do {
    const page = await getJson('/api/positions?limit=10000' +
                               (after === null ? '' : '&after=' + encodeURIComponent(after)));
    page.positions.forEach(place);
    after = page.next;
  } while (after !== null);
  if (!view.fitted && view.markers.size > 0) {
    view.map.fitBounds(L.featureGroup([...view.markers.values()]).getBounds().pad(0.2));
    view.fitted = true;
  }
  label();
  listAccounts();
}

function listAccounts() {
  const wanted = el('search').value.trim().toLowerCase();
  const ids = [...view.positions.keys()].filter((id) => id.toLowerCase().includes(wanted)).sort();
  const list = el('accounts');
  list.replaceChildren();
  for (const id of ids.slice(0, LISTED)) {
    const p = view.positions.get(id);
    const li = document.createElement('li');
    const dot = document.createElement('span');
    dot.className = 'dot';
    dot.style.background = colourOf(p);
    const name = document.createElement('span');
    name.textContent = id;
    const age = document.createElement('span');
    age.textContent = ageText(p.ms);
    li.append(dot, name, age);
    if (id === view.selected) li.className = 'chosen';
    li.addEventListener('click', () => select(id));
    list.append(li);
  }
  el('summary').textContent = view.positions.size + ' accounts' +
    (ids.length > LISTED ? ', ' + LISTED + ' of ' + ids.length + ' listed' : '');
}

// Each second: markers that went stale change colour (only those: a canvas redraws what changed).
function recolour() {
  for (const [id, m] of view.markers) {
    const colour = colourOf(view.positions.get(id));
    if (m.options.fillColor !== colour) m.setStyle({ fillColor: colour });
  }
  label();
  listAccounts();
  showSelected();
}

function showSelected() {
  const p = view.positions.get(view.selected);
  if (!p) return;
  el('selected-age').textContent = 'last report ' + p.time + ' (' + ageText(p.ms) + ' ago)';
}

function select(id) {
  view.selected = id;
  el('selected').hidden = false;
  el('selected-id').textContent = id;
  const p = view.positions.get(id);
  if (p) view.map.panTo([p.lat, p.lon]);
  showSelected();
  listAccounts();
}

async function showTrack() {
  const day = el('day').value;
  if (!view.selected || !day) return;
  const from = Date.parse(day + 'T00:00:00Z');
  const query = new URLSearchParams({ account: view.selected, from: from, to: from + 86400000 });
  const doc = await getJson('/api/track?' + query);
  if (view.track) view.track.remove();
  view.track = L.featureGroup().addTo(view.map);
  const feature = doc.features[0];
  const times = feature.properties.times;
  const g = feature.geometry;
  const coordinates = g === null ? [] : g.type === 'Point' ? [g.coordinates] : g.coordinates;
  const latlngs = coordinates.map((c) => [c[1], c[0]]);
  if (latlngs.length > 1)
    L.polyline(latlngs, { renderer: view.renderer, color: '#d84315', weight: 3 }).addTo(view.track);
  latlngs.forEach((ll, i) => {
    L.circleMarker(ll, { renderer: view.renderer, radius: 3, color: '#d84315', weight: 1,
                         fillOpacity: 1 })
      .bindTooltip(times[i]).addTo(view.track);
  });
  view.trackPoints = latlngs.length;
  el('track-summary').textContent = latlngs.length + ' points on ' + day;
  const list = el('track-times');
  list.replaceChildren();
  for (const t of times.slice(0, 500)) {
    const li = document.createElement('li');
    li.textContent = t.slice(11, 19);
    list.append(li);
  }
  if (latlngs.length > 0) view.map.fitBounds(view.track.getBounds().pad(0.2));
}

function openStream() {
  if (view.stream) view.stream.close();
  view.stream = new EventSource('/api/events');
  view.stream.addEventListener('positions', (e) => {
    JSON.parse(e.data).forEach(place);
    showSelected();
    el('live').textContent = 'live · last update ' + new Date().toISOString().slice(11, 19);
  });
  view.stream.addEventListener('reset', () => loadPositions());
  view.stream.addEventListener('hello', () => {
    el('live').textContent = 'live';
  });
}

async function showApp(me) {
  el('login').hidden = true;
  el('app').hidden = false;
  el('who').textContent = me.name;
  view.staleMs = me.staleSeconds * 1000;
  el('day').value = new Date().toISOString().slice(0, 10);
  if (!view.map) {
    view.map = L.map('map', { preferCanvas: true }).setView([0, 0], 2);
    view.renderer = L.canvas({ padding: 0.5 });
    if (me.tiles) L.tileLayer(me.tiles, { maxZoom: 19 }).addTo(view.map);
    L.control.scale({ imperial: false }).addTo(view.map);
    if (me.overlay) {
      const streets = await getJson('/api/overlay');
      L.geoJSON(streets, { style: { color: '#8a96a3', weight: 2 }, interactive: false })
        .addTo(view.map);
    }
    setInterval(recolour, 1000);
  }
  await loadPositions();
  openStream();
}

function showLogin(message) {
  if (view.stream) view.stream.close();
  el('app').hidden = true;
  el('login').hidden = false;
  el('login-error').textContent = message;
}

async function start() {
  const r = await fetch('/api/me', { credentials: 'same-origin' });
  if (r.status === 401) return showLogin('');
  showApp(await r.json());
}

el('login').addEventListener('submit', async (e) => {
  e.preventDefault();
  const r = await fetch('/api/login', {
    method: 'POST', credentials: 'same-origin', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name: el('name').value, password: el('password').value }),
  });
  if (!r.ok) {
    const body = await r.json().catch(() => ({}));
    return showLogin(body.error || 'could not log in (' + r.status + ')');
  }
  el('password').value = '';
  start();
});
el('logout').addEventListener('click', async () => {
  await fetch('/api/logout', { method: 'POST', credentials: 'same-origin' });
  showLogin('');
});
el('search').addEventListener('input', listAccounts);
el('show-track').addEventListener('click', showTrack);

// What the browser test reads.
window.lorvaneView = {
  markerCount: () => view.markers.size,
  markerAt: (id) => { const m = view.markers.get(id); return m ? m.getLatLng() : null; },
  markerColour: (id) => { const m = view.markers.get(id); return m ? m.options.fillColor : null; },
  trackPoints: () => view.trackPoints,
  select: select,
};

start();
