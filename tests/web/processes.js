// The processes the web tests start besides the browsers puppeteer starts:
// servers of their own (an X server, a driver, a screen reader), on free
// ports and displays, each ended with the tests however they end.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import readline from 'node:readline';

export async function freePort() {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

// The children still running end with this process, however the tests end.
const children = new Set();
process.on('exit', () => { for (const child of children) child.kill('SIGKILL'); });
export function start(command, args, options) {
  const child = spawn(command, args, options);
  children.add(child);
  child.once('exit', () => children.delete(child));
  return child;
}

// The processes below `pid`, by /proc.
function descendants(pid) {
  let children = [];
  try {
    children = fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    // gone already
  }
  return children.flatMap((child) => [child, ...descendants(child)]);
}

// Ends `child` and every process it started (a bus's services, the program
// a terminal runs), and waits until it has gone.
export async function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  for (const pid of descendants(child.pid).reverse()) {
    try { process.kill(pid, 'SIGTERM'); } catch { /* gone already */ }
  }
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  await exited;
  clearTimeout(timer);
}

// The display numbers CARRYON_DISPLAYS names ("120-129"), each tried in
// turn; without it, the first free one from 99 on. The server ends when its
// last client, the browser, has gone (-terminate).
export async function startXvfb({ width = 1920, height = 1200 } = {}) {
  const [first, last] = (process.env.CARRYON_DISPLAYS || '99-599').split('-').map(Number);
  for (let display = first; display <= (last ?? first); display++) {
    const server = start('Xvfb', [`:${display}`, '-displayfd', '3', '-screen', '0', `${width}x${height}x24`,
      '-nolisten', 'tcp', '-terminate'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    const ready = await new Promise((resolve) => {
      readline.createInterface({ input: server.stdio[3] }).once('line', () => resolve(true));
      server.once('exit', () => resolve(false));
    });
    if (ready) return { display: `:${display}`, server };
  }
  throw new Error(`Xvfb: no free display in ${first} to ${last}`);
}

