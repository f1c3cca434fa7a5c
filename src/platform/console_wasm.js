// Included in quillon.js before the engine's code (emscripten's --pre-js).
// Module.postCommand(line) hands the engine one line of input, without its
// line break; null ends the input. It also wakes the single-threaded engine
// when that waits for a line.
Module['postCommand'] = function (line) {
  Module['ccall']('quillon_send', null, ['string'], [line]);
  const wake = Module['quillonWake'];
  Module['quillonWake'] = null;
  if (wake)
    wake();
};
