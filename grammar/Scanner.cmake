# The message scanner: flex turns scanner.ll into a reentrant C++ scanner in the generated
# grammar directory. Until the parser instance code exists the scanner is built only into its
# own test program, which drives it directly.
find_package(FLEX 2.6 REQUIRED)

set(TV_SCANNER_CC ${TV_GRAMMAR_DIR}/MessageScanner.cc)
set(TV_SCANNER_HH ${TV_GRAMMAR_DIR}/MessageScanner.hh)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/scanner.ll)
  add_custom_command(
    OUTPUT ${TV_SCANNER_CC} ${TV_SCANNER_HH}
    COMMAND ${FLEX_EXECUTABLE} --header-file=${TV_SCANNER_HH} -o ${TV_SCANNER_CC}
            ${CMAKE_CURRENT_SOURCE_DIR}/scanner.ll
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scanner.ll
    COMMENT "flex: message scanner -> ${TV_GRAMMAR_DIR}"
    VERBATIM)
  # Generated code: flex's unused helpers would only add noise to the warnings.
  set_source_files_properties(${TV_SCANNER_CC} PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter")
endif()

if(TV_BUILD_TESTS)
  set(TV_SCANNER_TEST_SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/ScannerInput.cpp
    ${CMAKE_SOURCE_DIR}/tests/grammar/ScannerInputCases.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
  file(GLOB TV_SCANNER_LL CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scanner.ll)
  if(TV_SCANNER_LL)
    list(APPEND TV_SCANNER_TEST_SOURCES ${TV_SCANNER_CC}
      ${TV_GRAMMAR_DIR}/MessageParser.hh ${CMAKE_SOURCE_DIR}/tests/grammar/ScannerTokenCases.cpp)
  endif()
  add_executable(GrammarScannerTest ${TV_SCANNER_TEST_SOURCES})
  target_include_directories(GrammarScannerTest PRIVATE ${CMAKE_SOURCE_DIR} ${TV_GENERATED_DIR})
  target_link_libraries(GrammarScannerTest PRIVATE tesscore GTest::gtest Threads::Threads)
  if(TV_SCANNER_LL)
    add_dependencies(GrammarScannerTest grammar_check)
  endif()
  gtest_discover_tests(GrammarScannerTest DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()
