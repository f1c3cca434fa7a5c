// The engine in a Web Worker: every message the page posts is one UCI
// command, and every line the engine writes comes back as one message (a
// string). Lines of standard error come as { stderr: line }, and the end of
// the engine as { exit: code }. The page names the build in the query,
// engine-worker.js?engine=quillon.js; commands sent before it has loaded wait.
'use strict';

const Builds = ['quillon.js', 'quillon-threads.js', 'quillon-plain.js', 'quillon-plain-threads.js'];
const build = new URL(self.location.href).searchParams.get('engine') || 'quillon.js';
if (!Builds.includes(build))
  throw new Error(`unknown engine build ${build}`);

let engine = null;
const waiting = [];
self.onmessage = (event) => {
  const command = String(event.data);
  if (engine)
    engine.postCommand(command);
  else
    waiting.push(command);
};

importScripts(build);
const here = (file) => new URL(file, self.location.href).href;
self.Quillon({
  // The threads' own workers load the engine's script again from here.
  mainScriptUrlOrBlob: here(build),
  locateFile: here,
  print: (line) => self.postMessage(line),
  printErr: (line) => self.postMessage({ stderr: line }),
  onExit: (code) => self.postMessage({ exit: code }),
}).then((module) => {
  engine = module;
  for (const command of waiting.splice(0))
    engine.postCommand(command);
});
