// Client rendering only: the host serves index.html for every path.
export const ssr = false;
export const prerender = false;
