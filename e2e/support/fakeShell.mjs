// A stand-in for the desktop shell's window channel, installed before the
// page runs (`page.addInitScript(fakeShell, answered)`). Listening gives a
// new id; the commands named in `answered` (whole names, or by prefix)
// succeed with nothing; any other fails as the shell says of a command it
// lacks. Every call is recorded in window.__shellCalls. Playwright runs it
// in the page from its source, so it uses nothing from this module.
export function fakeShell({ names = [], prefixes = [] }) {
  const calls = [];
  window.__shellCalls = calls;
  let listenerId = 0;
  window.webkit = {
    messageHandlers: {
      tidemarrow: {
        postMessage({ id, name, args }) {
          calls.push({ name, args });
          const reply = (ok, payload) => setTimeout(() => window.__tidemarrowReply?.(id, ok, payload), 0);
          if (name === "plugin:event|listen") reply(true, ++listenerId);
          else if (names.includes(name) || prefixes.some((p) => name.startsWith(p))) reply(true, null);
          else reply(false, `${name} is not available in this app`);
        },
      },
    },
  };
}
