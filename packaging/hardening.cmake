# The programs are built with Debian's hardening flags, the ones a Debian package is built with
# (dpkg-buildflags with hardening=+all: fortified calls, the stack protector, format checks, relro
# with BIND_NOW), so that the suite tests the binaries that ship. The build type keeps choosing
# optimisation and debugging information, and a Debug build leaves out the fortification, which
# needs an optimising compiler. The sanitized and fuzzing builds bring their own instrumentation
# and do without these.
find_program(POMREL_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

# POMREL_<KIND>: dpkg-buildflags --get KIND as a list, without -g and -O (the build type's).
# Asked from the source folder, so that -ffile-prefix-map writes the sources' paths as "./...":
# the binaries name no checkout.
function(pomrel_buildflags kind)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
            "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
            ${POMREL_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g|O.*)$")
  set(POMREL_${kind} ${flags} PARENT_SCOPE)
endfunction()

pomrel_buildflags(CPPFLAGS)
pomrel_buildflags(CXXFLAGS)
pomrel_buildflags(LDFLAGS)
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${POMREL_CPPFLAGS}>" ${POMREL_CXXFLAGS})
add_link_options(${POMREL_LDFLAGS})
