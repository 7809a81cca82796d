// Runs the page's own program (index.js, index.wasm and index.data of the built page) under
// node, in one of its headless ride modes, so the browser build's physics can be set against
// the desktop program's: the same WebAssembly code as in the browser, without a browser.
//
//   node ride.mjs --autopilot --level N [--bike B] [--keep DIR]
//       rides level N with the autopilot; --keep copies the best ride it kept (replays/) to DIR
//   node ride.mjs --replay FILE
//       plays the replay FILE back
//
// Prints the program's result line and exits with its status.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { basename, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

// As in page.mjs, which is not imported here: this needs no browser and no npm package.
const here = fileURLToPath(new URL('.', import.meta.url));
const pageDir = resolve(process.env.RIDGELINE_WEB_DIR || join(here, '..', '..', 'build-web'));

export function rideInPageProgram(args) {
  const programArgs = [];
  let keep = null;
  let replay = null;
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '--keep') keep = args[++i];
    else if (args[i] === '--replay') replay = args[++i];
    else programArgs.push(args[i]);
  }
  if (replay) programArgs.push('--replay', '/ride/' + basename(replay));
  else programArgs.push('--data-dir', '/data');

  return new Promise((resolve, reject) => {
    const out = [];
    const Module = {
      arguments: programArgs,
      locateFile: (name) => join(pageDir, name),
      // Handed over read: node's own fetch would not take a file path.
      wasmBinary: readFileSync(join(pageDir, 'index.wasm')),
      print: (line) => out.push(line),
      printErr: () => {},
      preRun: [() => {
        if (!replay) return;
        Module.FS.mkdir('/ride');
        Module.FS.writeFile('/ride/' + basename(replay), readFileSync(replay));
      }],
      quit: (status) => {
        try {
          if (keep) {
            mkdirSync(keep, { recursive: true });
            let names = [];
            try { names = Module.FS.readdir('/data/replays').filter((n) => n.endsWith('.json')); } catch { /* none kept */ }
            for (const n of names) writeFileSync(join(keep, n), Module.FS.readFile('/data/replays/' + n));
          }
          resolve({ status, lines: out });
        } catch (e) {
          reject(e);
        }
      },
      onAbort: (what) => reject(new Error(`the page's program aborted: ${what}`)),
    };
    // index.js is written for a page: it takes a Module object of the page's and node's
    // require and __dirname where it finds them, so it runs here wrapped in a function that
    // hands them over. It gives its file system out as Module.FS, for preRun and quit.
    const file = join(pageDir, 'index.js');
    const program = vm.runInThisContext(
      `(function (Module, require, __dirname, __filename) {${readFileSync(file, 'utf8')}\n})`, { filename: file });
    program(Module, createRequire(file), pageDir, file);
  });
}

if (process.argv[1] && import.meta.url.endsWith(basename(process.argv[1]))) {
  const { status, lines } = await rideInPageProgram(process.argv.slice(2));
  for (const line of lines) console.log(line);
  process.exit(status);
}
