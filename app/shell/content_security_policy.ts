// The page's content security policy, the one text both the shell's build
// (which sends it with every page file) and the development server use.
// connect-src names both forms of the command channel: the http origin
// where a WebView2 backend answers, and the ipc: scheme WebKitGTK uses.
export const contentSecurityPolicy =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src ipc: http://ipc.localhost";
