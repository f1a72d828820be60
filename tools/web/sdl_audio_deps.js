// SDL's sound code calls emscripten's autoResumeAudioContext and dynCall from its own JavaScript;
// emscripten's SDL port would ask for them, a library built from source has to name them here.
mergeInto(LibraryManager.library, {
  tavro_sdl_audio_deps__deps: ['$autoResumeAudioContext', '$dynCall'],
  tavro_sdl_audio_deps: function () {},
});
