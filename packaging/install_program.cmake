# pomrel_install_program(TARGET COMPONENT): installs the program TARGET into bin under its file
# name (its OUTPUT_NAME, else TARGET), as part of COMPONENT (cli: the package pomrel; desktop: the
# package pomrel-desktop), with its manual page packaging/man/NAME.1.scd (required; built with
# scdoc into share/man/man1) and, when there is one, its bash completion packaging/completions/NAME.
# A stripping install (cmake --install --strip, and the Debian package) also takes out the .comment
# and .note sections, as Debian's dh_strip does. A program joins the installation and its package by
# calling this beside its add_executable.
include(GNUInstallDirs)
find_program(POMREL_SCDOC scdoc REQUIRED)
find_program(POMREL_GZIP gzip REQUIRED)
set(POMREL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
# The pages carry the release's date, not the day they were built (2026-12-23, as the metainfo
# and the changelog say), unless SOURCE_DATE_EPOCH is set: the same sources give the same package.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(POMREL_RELEASE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  set(POMREL_RELEASE_EPOCH 1797984000)
endif()

function(pomrel_install_program target component)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${component})

  set(page_source ${POMREL_PACKAGING_DIR}/man/${name}.1.scd)
  if(NOT EXISTS ${page_source})
    message(FATAL_ERROR "${name} is installed without a manual page: write ${page_source}")
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
  # gzip -n leaves out the time stamp, so that the same page gives the same file.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${POMREL_RELEASE_EPOCH}
            sh -c "\"$0\" < \"$1\" > \"$2\"" ${POMREL_SCDOC} ${page_source} ${page}
    COMMAND ${POMREL_GZIP} -9nf ${page}
    DEPENDS ${page_source}
    COMMENT "Writing the manual page of ${name}"
    VERBATIM)
  add_custom_target(${target}_manual_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})

  set(completion ${POMREL_PACKAGING_DIR}/completions/${name})
  if(EXISTS ${completion})
    install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            COMPONENT ${component})
  endif()
endfunction()
