# Fails when the template misses a text of the sources or keeps one they no
# longer have, or when a catalog leaves a text untranslated or fuzzy: each
# would show a user English among their language.
execute_process(COMMAND ${XGETTEXT_COMMAND} -o ${WORK_DIR}/current.pot ${SOURCES} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "xgettext failed")
endif()
# The header's date changes with every run: the rest must be the same.
file(STRINGS ${WORK_DIR}/current.pot current REGEX "^(msgid|msgstr|\")" )
file(STRINGS ${PO_DIR}/${DOMAIN}.pot committed REGEX "^(msgid|msgstr|\")")
list(FILTER current EXCLUDE REGEX "^\"POT-Creation-Date:")
list(FILTER committed EXCLUDE REGEX "^\"POT-Creation-Date:")
if(NOT current STREQUAL committed)
  message(FATAL_ERROR "po/${DOMAIN}.pot is not the sources' texts: build the target tabuscan_update_catalogs, then translate")
endif()
foreach(language IN LISTS LANGUAGES)
  execute_process(COMMAND ${MSGFMT} --check --statistics -o ${WORK_DIR}/${language}.mo ${PO_DIR}/${language}.po
    ERROR_VARIABLE statistics RESULT_VARIABLE failed)
  if(failed OR statistics MATCHES "fuzzy|untranslated")
    message(FATAL_ERROR "po/${language}.po: ${statistics}")
  endif()
endforeach()
