# The one target that compiles JUCE. Everything else links quellan_juce and
# gets the modules' include paths and definitions through its INTERFACE.
# Debian also strips the bundled PNG and JPEG sources: the image loaders use
# the system libraries.
pkg_check_modules(QUELLAN_CODECS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg zlib libpng libjpeg)

add_library(quellan_juce STATIC)
target_link_libraries(quellan_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils
    # Only -O levels, which the build type sets for the project's own code
    # as well; kept from it so that a sanitized twin can choose its own.
    juce::juce_recommended_config_flags
  PUBLIC
    PkgConfig::QUELLAN_CODECS)

target_compile_definitions(quellan_juce PRIVATE
  JUCE_STANDALONE_APPLICATION=1
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_USE_MP3AUDIOFORMAT=1
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_INCLUDE_ZLIB_CODE=0
  JUCE_ALSA=1
  JUCE_JACK=1
  JUCE_PLUGINHOST_VST3=0
  JUCE_PLUGINHOST_AU=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  JUCE_APPLICATION_NAME_STRING="Quellan"
  JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")

target_include_directories(quellan_juce INTERFACE
  $<TARGET_PROPERTY:quellan_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(quellan_juce INTERFACE
  $<TARGET_PROPERTY:quellan_juce,COMPILE_DEFINITIONS>)
set_target_properties(quellan_juce PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  VISIBILITY_INLINES_HIDDEN ON
  C_VISIBILITY_PRESET hidden
  CXX_VISIBILITY_PRESET hidden)
