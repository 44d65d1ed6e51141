# Sourced by the test scripts: run Qt and SDL without a display or a sound card.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk}
if [ -z "${SDL_DISKAUDIOFILE:-}" ]; then
  LOOPSMITH_AUDIO_DIR=$(mktemp -d)
  export SDL_DISKAUDIOFILE="$LOOPSMITH_AUDIO_DIR/sdl-audio.raw"
fi
