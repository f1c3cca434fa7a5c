// Included in quillon.js before the engine's code (emscripten's --pre-js).
// Module.postCommand(line) hands the engine one line of input, without its
// line break; null ends the input. It also wakes the single-threaded engine
// when that waits for a line. The text goes on the stack for the call: the
// engine copies it. (Not through ccall, which would take the call for the
// resumption of the paused engine.)
Module['postCommand'] = function (line) {
  const stack = Module['stackSave']();
  Module['_quillon_send'](line === null ? 0 : Module['allocateUTF8OnStack'](line));
  Module['stackRestore'](stack);
  const wake = Module['quillonWake'];
  Module['quillonWake'] = null;
  if (wake)
    wake();
};
