// The page's side of the server's API: the token from the page's own
// address goes in X-Token with every request, bodies as JSON.
export const token = new URLSearchParams(location.search).get('t') || '';

export async function api(method, path, body) {
  const init = { method, headers: { 'X-Token': token } };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const res = await fetch(path, init);
  const text = await res.text();
  let data = null;
  try { data = text ? JSON.parse(text) : null; } catch (_) { data = null; }
  if (!res.ok) {
    const err = new Error((data && data.error) || text || res.statusText);
    err.status = res.status;
    throw err;
  }
  return data;
}
