// Following the job in the run slot: the status is read every 500 ms from
// where the last read ended; a new job (seq) or a restarted server
// (instance) starts the text over. The run log's wording gives the progress.
import { api } from './api.js';

export const pollMillis = 500;

// The last percentage the log states (at most three digits, decimals
// allowed, "%" after at most one blank, not followed by "a year"), or null.
export function percentOf(log) {
  const re = /(\d{1,3}(?:\.\d+)?) ?%(?! ?a year)/g;
  let found = null;
  for (const m of log.matchAll(re)) {
    const before = m.index > 0 ? log[m.index - 1] : '';
    if (/[\d.]/.test(before)) continue;
    const v = Number(m[1]);
    if (v >= 0 && v <= 100) found = v;
  }
  return found;
}

// The number of scenarios the log names, or null.
export function scenariosOf(log) {
  const line = log.match(/^scenarios\s+(\d+)/m);
  if (line) return Number(line[1]);
  const words = log.match(/(\d+) scenarios/);
  return words ? Number(words[1]) : null;
}

// The log's last non-empty line, cut to 80 characters with "…".
export function lastLine(log) {
  const lines = log.split(/\r?\n/).filter((l) => l.trim() !== '');
  const last = lines.length ? lines[lines.length - 1] : '';
  return [...last].length > 80 ? [...last].slice(0, 80).join('') + '…' : last;
}

// Seconds from the status's elapsed text ("1m2.5s", "350ms", "1h0m3s").
export function secondsOf(elapsed) {
  if (!elapsed) return 0;
  if (elapsed.endsWith('ms')) return Number(elapsed.slice(0, -2)) / 1000;
  let total = 0;
  for (const [, n, unit] of elapsed.matchAll(/([\d.]+)(h|m|s)/g)) total += Number(n) * { h: 3600, m: 60, s: 1 }[unit];
  return total;
}

// The text a follower holds after one status read.
export function follow(state, status) {
  if (state.seq !== undefined && status.instance === state.instance && status.seq < state.seq) return state;
  const fresh = status.instance !== state.instance || status.seq !== state.seq;
  if (fresh && state.seq !== undefined) return { seq: status.seq, instance: status.instance, text: '', next: 0, restart: true };
  return { seq: status.seq, instance: status.instance, text: state.text + status.log, next: status.next, restart: false };
}

// Reads the status until the job ends, calling `show` with the status and
// the whole log after every read.
export async function followRun(show, read = (since) => api('GET', '/api/run/status?since=' + since)) {
  let state = { text: '', next: 0 };
  for (;;) {
    const status = await read(state.next);
    state = follow(state, status);
    if (state.restart) continue;
    show(status, state.text);
    if (!status.running) return status;
    await new Promise((r) => setTimeout(r, pollMillis));
  }
}
