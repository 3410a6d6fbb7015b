// The program's environment under node is emscripten's own, not node's:
// QUELMAR_VECTOR_WIDTH is passed on, so that it forces a narrower path
// here as natively.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  if (process.env.QUELMAR_VECTOR_WIDTH !== undefined) {
    ENV.QUELMAR_VECTOR_WIDTH = process.env.QUELMAR_VECTOR_WIDTH;
  }
});
