// A stand-in for Asana's REST API on loopback, for the browser tests: the
// service is started with its API base pointed here. It answers only what
// the service asks (the account, a workspace's users, a person's photo and
// open tasks, task stories and states, the batch check) from a small fixed
// world, and records every request. Two control routes serve the tests:
// GET /__fake/requests (the log) and POST /__fake/delay (milliseconds every
// task listing waits before it answers, to watch an import's progress).
//
//   node fakeAsana.mjs   prints "Fake Asana on http://127.0.0.1:PORT"

import http from "node:http";

export const FAKE_ASANA_TOKEN = "e2e-asana-token";
export const FAKE_WORKSPACES = [
  { gid: "ws-1", name: "Harbour Works" },
  { gid: "ws-2", name: "Quay Studio" },
];
export const FAKE_USERS = [
  { gid: "u-rosa", name: "Rosa Vidal", email: "rosa@example.test" },
  { gid: "u-teo", name: "Teo Marin", email: "teo@example.test" },
];
const DAY_MS = 86_400_000;

/** Each user's open tasks; due dates count from today, so the import plans them ahead. */
function tasksOf(assignee) {
  const due = (days) => new Date(Date.now() + days * DAY_MS).toISOString().slice(0, 10);
  const tasks = {
    "u-rosa": [{ gid: "t-rosa-1", name: "Draft the harbour launch brief", notes: "Two pages.", due_on: due(4) }],
    "u-teo": [{ gid: "t-teo-1", name: "Check the quay signage", notes: "", due_on: due(5) }],
  }[assignee] ?? [];
  return tasks.map((t) => ({
    ...t,
    due_at: null,
    permalink_url: `https://app.asana.com/0/1/${t.gid}`,
    modified_at: "2026-01-05T10:00:00.000Z",
    memberships: [],
    parent: null,
  }));
}

const page = (data) => ({ data, next_page: null });

function route(method, path, query) {
  if (method === "GET" && path === "/users/me") {
    return { data: { gid: "me", name: "E2E Asana", workspaces: FAKE_WORKSPACES } };
  }
  if (method === "GET" && path === "/users") return page(FAKE_USERS.map((u) => ({ ...u, photo: null })));
  let m;
  if (method === "GET" && (m = /^\/users\/([^/]+)$/.exec(path))) return { data: { gid: m[1], photo: null } };
  if (method === "GET" && path === "/tasks") return page(tasksOf(query.get("assignee") ?? ""));
  if (method === "GET" && /^\/tasks\/[^/]+\/stories$/.test(path)) return page([]);
  if (method === "GET" && (m = /^\/tasks\/([^/]+)$/.exec(path))) {
    return { data: { gid: m[1], completed: false, modified_at: "2026-01-05T10:00:00.000Z", assignee: null } };
  }
  if (method === "POST" && path === "/batch") return null; // answered from the body below
  return undefined;
}

export function startFakeAsana({ port = 0 } = {}) {
  const requests = [];
  let delayMs = 0;
  const server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", async () => {
      const url = new URL(req.url, "http://fake");
      const send = (status, value) => {
        res.writeHead(status, { "Content-Type": "application/json" });
        res.end(JSON.stringify(value));
      };
      if (url.pathname === "/__fake/requests") return send(200, requests);
      if (url.pathname === "/__fake/delay" && req.method === "POST") {
        delayMs = Number(JSON.parse(body || "{}").ms) || 0;
        return send(200, { delayMs });
      }
      if (!url.pathname.startsWith("/api/1.0/")) return send(404, { errors: [{ message: "Not found" }] });
      const path = url.pathname.slice("/api/1.0".length);
      requests.push({ method: req.method, path, query: url.search.slice(1) });
      if (req.headers.authorization !== `Bearer ${FAKE_ASANA_TOKEN}`) {
        return send(401, { errors: [{ message: "Not Authorized" }] });
      }
      if (req.method === "POST" && path === "/batch") {
        const actions = JSON.parse(body || "{}")?.data?.actions ?? [];
        return send(200, { data: actions.map(() => ({ status_code: 200, body: { data: {} } })) });
      }
      const answer = route(req.method, path, url.searchParams);
      if (answer === undefined) return send(404, { errors: [{ message: `No route for ${req.method} ${path}` }] });
      if (path === "/tasks" && delayMs > 0) await new Promise((r) => setTimeout(r, delayMs));
      send(200, answer);
    });
  });
  return new Promise((resolve) => {
    server.listen(port, "127.0.0.1", () => {
      const { port: bound } = server.address();
      resolve({ url: `http://127.0.0.1:${bound}`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const fake = await startFakeAsana();
  console.log(`Fake Asana on ${fake.url}`);
}

/** The fake's request log, read from a test. */
export async function fakeAsanaRequests(base = process.env.FAKE_ASANA_URL) {
  return (await fetch(`${base}/__fake/requests`)).json();
}

export async function setFakeAsanaDelay(ms, base = process.env.FAKE_ASANA_URL) {
  await fetch(`${base}/__fake/delay`, { method: "POST", body: JSON.stringify({ ms }) });
}
