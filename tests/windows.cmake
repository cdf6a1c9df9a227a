# The suites that run on Windows (under Wine here): the layers without a
# toolkit over the simulated platform, the same sources as on Linux.
add_library(sonivell_test_support STATIC support/TestWav.cpp support/WineHost.cpp)
target_include_directories(sonivell_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(sonivell_test_support PRIVATE sonivell_warnings)

sonivell_test(common_tests
  SOURCES common/TimerTest.cpp common/ErrorReportTest.cpp common/LevelMathTest.cpp
  LIBS sonivell_common sonivell_platform_sim)
sonivell_test(platform_tests
  SOURCES platform/MessageWindowsTest.cpp platform/WaveFormatTest.cpp
  LIBS sonivell_platform sonivell_platform_sim)
sonivell_test(platform_sim_tests
  SOURCES platform/sim/SimEventLoopTest.cpp platform/sim/SimWaveInTest.cpp platform/sim/SimTrayIconTest.cpp
          platform/sim/SimAutostartTest.cpp
  LIBS sonivell_platform_sim)
sonivell_test(capture_sim_tests
  SOURCES capture/MessageRouterTest.cpp capture/WaveInRecorderTest.cpp
  LIBS sonivell_capture sonivell_platform_sim sonivell_test_support)
sonivell_test(capture_mixer_sim_tests
  SOURCES capture/WaveInRecorderMixerTest.cpp
  LIBS sonivell_capture sonivell_platform_sim)
sonivell_test(encoder_sim_tests
  SOURCES encoder/EncoderWAVTest.cpp
  LIBS sonivell_encoder sonivell_platform_sim sonivell_test_support)
sonivell_test(monitor_tests
  SOURCES monitor/OutputPathTest.cpp monitor/MonitoringControllerTest.cpp monitor/RecordingLimitsTest.cpp
  LIBS sonivell_monitor sonivell_platform_sim sonivell_test_support)

sonivell_test(platform_win32_tests
  SOURCES platform/win32/Win32ServicesTest.cpp platform/InstanceContractTest.cpp
          platform/win32/Win32InstanceTest.cpp platform/win32/RunKeyAutostartTest.cpp platform/win32/WideTextTest.cpp
          platform/AutostartContractTest.cpp
  LIBS sonivell_platform_win32)
sonivell_test(platform_win32_files_tests
  SOURCES platform/FilesContractTest.cpp platform/FileSettingsStoreTest.cpp
  LIBS sonivell_platform_win32 sonivell_platform_sim sonivell_test_support)
# Its dialogs and Explorer's window come up on the tray's display: a window
# mapped under the pointer gives the tray icon moves the tray suite does not expect.
sonivell_test(platform_win32_desktop_tests TRAY
  SOURCES platform/win32/Win32DesktopServicesTest.cpp platform/win32/Win32DesktopOpenerTest.cpp
  LIBS sonivell_platform_win32)
sonivell_test(platform_win32_tray_tests TRAY
  SOURCES platform/win32/ShellTrayIconTest.cpp
  LIBS sonivell_platform_win32)

# The wave-in contract on winmm (under Wine, on the session's null sink) and
# on the simulated device.
sonivell_test(platform_wave_in_contract_tests AUDIO
  SOURCES platform/WaveInContractTest.cpp
  LIBS sonivell_platform_win32 sonivell_platform_sim sonivell_test_support)

# The capture engine on winmm: what is played into the null sink comes out
# bit for bit.
sonivell_test(platform_win32_audio_tests AUDIO
  SOURCES platform/win32/WinmmCaptureAudioTest.cpp platform/win32/WinmmOpenFailureTest.cpp
  LIBS sonivell_monitor sonivell_capture sonivell_platform_win32 sonivell_platform_sim sonivell_test_support)

# The mixer of a wave-in device on winmm (its devices come from the session).
sonivell_test(platform_win32_mixer_audio_tests AUDIO
  SOURCES platform/win32/WinmmMixerAudioTest.cpp
  LIBS sonivell_platform_win32 sonivell_test_support)

# Conversion streams on ACM.
sonivell_test(platform_win32_acm_tests
  SOURCES platform/win32/AcmConversionStreamsTest.cpp
  LIBS sonivell_encoder sonivell_platform_win32 sonivell_platform_sim sonivell_test_support)

# Form1's logic on its simulated face, and its parts: the same suites as on
# Linux (tests/form).
sonivell_test(form_folder_selection_tests
  SOURCES form/OutputFolderSelectionTest.cpp
  LIBS sonivell_form sonivell_platform_sim sonivell_test_support)
sonivell_test(form_values_tests
  SOURCES form/SoundLevelValueTest.cpp form/StatusLineTest.cpp form/MousePointerTest.cpp form/LevelScaleTest.cpp
          form/FitLayoutTest.cpp
  LIBS sonivell_form sonivell_test_support)
sonivell_test(form_form1_tests
  SOURCES form/Form1SimFixture.cpp form/Form1StartUpTest.cpp form/Form1DevicesTest.cpp form/Form1ControlsTest.cpp
          form/Form1TrayTest.cpp form/Form1RecordingTest.cpp form/Form1ShutdownTest.cpp form/Form1MeterTest.cpp
          form/Form1PointerTest.cpp
  LIBS sonivell_form_sim sonivell_platform_sim sonivell_test_support)

# Form1's Win32 face over the simulated platform: the real window and native
# controls, the simulated devices, clock and files. Its windows come up on the
# tray's display too (see the desktop suite).
sonivell_test(ui_win32_tests TRAY
  SOURCES form/Form1SimFixture.cpp ui/win32/Win32ControlsTest.cpp ui/win32/Win32Form1WindowTest.cpp
          ui/win32/Win32OptionsTest.cpp ui/win32/Win32Form1AccessibilityTest.cpp ui/win32/Win32Form1FitTest.cpp
  LIBS sonivell_ui_win32 sonivell_form_sim sonivell_platform_sim sonivell_test_support)
target_compile_definitions(ui_win32_tests PRIVATE UNICODE _UNICODE NOMINMAX WINVER=0x0A00 _WIN32_WINNT=0x0A00)
target_link_libraries(ui_win32_tests PRIVATE comctl32 gdi32 user32 oleacc oleaut32 ole32 uuid)

# The command line, the same parser as on Linux.
sonivell_test(app_command_line_tests
  SOURCES app/CommandLineTest.cpp
  LIBS sonivell_command_line)

# sonivell.exe under Wine on the session's null sink: the phrase of the Linux
# program test gives the same recordings, taskkill's WM_CLOSE completes the
# open file and stores "Off" (windows_program_check.sh).
add_test(NAME app_windows_program_check
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/app/windows_program_check.sh $<TARGET_FILE:sonivell>)
set_tests_properties(app_windows_program_check PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 240 LABELS "audio;windows" RESOURCE_LOCK pulseaudio RUN_SERIAL TRUE)

# sonivell.exe's window on the tray's display, driven by mouse and keyboard:
# the tray's icon brings it, the toggle starts monitoring, the icon's menu
# hides it, a second start shows it (windows_window_check.sh).
add_test(NAME app_windows_window_check
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/app/windows_window_check.sh $<TARGET_FILE:sonivell>)
set_tests_properties(app_windows_window_check PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 240 LABELS "audio;windows" RESOURCE_LOCK "pulseaudio;tray" RUN_SERIAL TRUE)

# The installer: a silent install into the user's own folders, the program
# it put there running, a silent uninstall that keeps the user's data. Its
# tests change the user's profile of the Wine prefix and take the program's
# window for a running Sonivell: they take turns with the audio tests (the
# program test among them).
if(TARGET installer)
  sonivell_test(packaging_installer_tests
    SOURCES packaging/InstallerTest.cpp
    LIBS sonivell_platform_win32 sonivell_test_support)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/packaging_installer_tests_lock.cmake)
  file(WRITE ${script} "if(packaging_installer_tests_TESTS)\n  set_tests_properties(\${packaging_installer_tests_TESTS} PROPERTIES RESOURCE_LOCK \"pulseaudio;tray\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  # The installed program records: the program test on it.
  sonivell_test(packaging_installer_audio_tests AUDIO
    SOURCES packaging/InstalledProgramAudioTest.cpp
    LIBS sonivell_platform_win32 sonivell_test_support)
  foreach(suite packaging_installer_tests packaging_installer_audio_tests)
    add_dependencies(${suite} installer)
    target_compile_definitions(${suite} PRIVATE SONIVELL_INSTALLER="${SONIVELL_INSTALLER}"
      SONIVELL_VERSION="${PROJECT_VERSION}" SONIVELL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  endforeach()
endif()

# sonivell.exe --headless under Wine on the session's null sink: the same
# recordings as the window program; taskkill completes an open file
# (windows_headless_check.sh).
add_test(NAME app_windows_headless_check
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/app/windows_headless_check.sh $<TARGET_FILE:sonivell>)
set_tests_properties(app_windows_headless_check PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 240 LABELS "audio;windows" RESOURCE_LOCK pulseaudio RUN_SERIAL TRUE)

# sonivell.exe --split under Wine: the phrase as a file gives the live
# recorder's pieces; what it cannot do ends with status 2
# (windows_split_check.sh).
add_test(NAME app_windows_split_check
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/app/windows_split_check.sh $<TARGET_FILE:sonivell>)
set_tests_properties(app_windows_split_check PROPERTIES TIMEOUT 180 LABELS windows)
