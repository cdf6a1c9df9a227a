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
sonivell_test(platform_win32_desktop_tests
  SOURCES platform/win32/Win32DesktopServicesTest.cpp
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
  SOURCES platform/win32/WinmmCaptureAudioTest.cpp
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
  LIBS sonivell_form sonivell_test_support)
sonivell_test(form_form1_tests
  SOURCES form/Form1SimFixture.cpp form/Form1StartUpTest.cpp form/Form1DevicesTest.cpp form/Form1ControlsTest.cpp
          form/Form1TrayTest.cpp form/Form1RecordingTest.cpp form/Form1ShutdownTest.cpp form/Form1MeterTest.cpp
          form/Form1PointerTest.cpp
  LIBS sonivell_form_sim sonivell_platform_sim sonivell_test_support)

# Form1's Win32 face over the simulated platform: the real window and native
# controls, the simulated devices, clock and files.
sonivell_test(ui_win32_tests
  SOURCES form/Form1SimFixture.cpp ui/win32/Win32ControlsTest.cpp ui/win32/Win32Form1WindowTest.cpp
  LIBS sonivell_ui_win32 sonivell_form_sim sonivell_platform_sim sonivell_test_support)
target_compile_definitions(ui_win32_tests PRIVATE UNICODE _UNICODE NOMINMAX WINVER=0x0A00 _WIN32_WINNT=0x0A00)
target_link_libraries(ui_win32_tests PRIVATE comctl32 gdi32 user32)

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
  SKIP_RETURN_CODE 77 TIMEOUT 240 LABELS "audio;windows" RESOURCE_LOCK pulseaudio)

# sonivell.exe --headless under Wine on the session's null sink: the same
# recordings as the window program; taskkill completes an open file
# (windows_headless_check.sh).
add_test(NAME app_windows_headless_check
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/app/windows_headless_check.sh $<TARGET_FILE:sonivell>)
set_tests_properties(app_windows_headless_check PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 240 LABELS "audio;windows" RESOURCE_LOCK pulseaudio)

# sonivell.exe --split under Wine: the phrase as a file gives the live
# recorder's pieces; what it cannot do ends with status 2
# (windows_split_check.sh).
add_test(NAME app_windows_split_check
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/app/windows_split_check.sh $<TARGET_FILE:sonivell>)
set_tests_properties(app_windows_split_check PROPERTIES TIMEOUT 180 LABELS windows)

# The NSIS installer under Wine: silent per-user install, the installed
# program records (the program test on it), silent uninstall keeps the
# recordings and the settings (windows_installer_check.sh).
add_test(NAME app_windows_installer_check
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/app/windows_installer_check.sh $<TARGET_FILE:sonivell>
          ${PROJECT_SOURCE_DIR}/packaging/windows/sonivell.nsi ${PROJECT_VERSION})
set_tests_properties(app_windows_installer_check PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS "audio;windows" RESOURCE_LOCK pulseaudio)
