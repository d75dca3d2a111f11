# Makes OUTPUT with the template builder, through a cache outside the build tree keyed by the builder's
# inputs (its sources, those of the recogniser library and text layer it trains and calibrates through,
# its parameters, the font files and the character set, which is part of the sources). A key met before only copies the cached file.
#   cmake -DBUILDER=... -DOUTPUT=... -DSOURCE_DIR=... -DPARAMS="..." -DINPUTS="file|file|..." -P BuildTemplate.cmake
# Cache folder: $ORVANE_OCR_TEMPLATE_CACHE, else $XDG_CACHE_HOME/orvane-ocr-template, else
# $HOME/.cache/orvane-ocr-template.
cmake_minimum_required(VERSION 3.25)

if(DEFINED ENV{ORVANE_OCR_TEMPLATE_CACHE} AND NOT "$ENV{ORVANE_OCR_TEMPLATE_CACHE}" STREQUAL "")
  set(cache_dir "$ENV{ORVANE_OCR_TEMPLATE_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(cache_dir "$ENV{XDG_CACHE_HOME}/orvane-ocr-template")
else()
  set(cache_dir "$ENV{HOME}/.cache/orvane-ocr-template")
endif()

string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(key_text "params=${PARAMS}\n")
foreach(input IN LISTS INPUTS)
  if(NOT EXISTS "${input}")
    message(FATAL_ERROR "template input missing: ${input}")
  endif()
  file(SHA256 "${input}" digest)
  # Sources by their path in the tree (two files of one name both count, and a tree checked out elsewhere
  # finds the same key), fonts by their installed path.
  string(FIND "${input}" "${SOURCE_DIR}/" at)
  if(at EQUAL 0)
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${input}")
  else()
    set(name "${input}")
  endif()
  string(APPEND key_text "${name}=${digest}\n")
endforeach()
string(SHA256 key "${key_text}")
set(cached "${cache_dir}/${key}.tpl")

if(NOT EXISTS "${cached}")
  file(MAKE_DIRECTORY "${cache_dir}")
  string(TIMESTAMP started "%s")
  string(RANDOM LENGTH 8 tag)
  set(partial "${cached}.${tag}.tmp")
  separate_arguments(param_list UNIX_COMMAND "${PARAMS}")
  execute_process(COMMAND "${BUILDER}" --out "${partial}" ${param_list}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE "${partial}")
    message(FATAL_ERROR "ocr-template-builder failed (${result})")
  endif()
  file(RENAME "${partial}" "${cached}")
  string(TIMESTAMP finished "%s")
  math(EXPR took "${finished} - ${started}")
  message(STATUS "OCR template trained in ${took} s: ${cached}")
endif()
file(COPY_FILE "${cached}" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(TOUCH_NOCREATE "${OUTPUT}")
