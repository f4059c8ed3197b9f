# Compiles the program's resource script with windres and reads it back:
# icon group, manifest and version block (with LICENSE's copyright line)
# must all be there, and the .ico must hold the application's PNG icons
# and Windows' sizes for 125 % and 150 % (16 to 256 px, 32-bit).
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DWINDRES=... -DPROJECT_VERSION=x.y.z -P check_resources.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "." ";" parts "${PROJECT_VERSION}")
list(GET parts 0 PROJECT_VERSION_MAJOR)
list(GET parts 1 PROJECT_VERSION_MINOR)
list(GET parts 2 PROJECT_VERSION_PATCH)
set(failures 0)
# expect(<what> <condition>...): the condition as separate if() arguments.
macro(expect what)
  if(${ARGN})
    message("ok   ${what}")
  else()
    message("FAIL ${what}")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

include("${SOURCE_DIR}/packaging/windows/DivedizWindowsResources.cmake")
file(MAKE_DIRECTORY "${WORK_DIR}")
divediz_configure_rc("${WORK_DIR}/divediz.rc")
execute_process(
  COMMAND "${WINDRES}" -DDIVEDIZ_RC_MANIFEST -O coff -i "${WORK_DIR}/divediz.rc" -o "${WORK_DIR}/divediz.res.o"
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "windres could not compile the resource script")
endif()
execute_process(
  COMMAND "${WINDRES}" -J coff -O rc -i "${WORK_DIR}/divediz.res.o" -o "${WORK_DIR}/readback.rc"
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "windres could not read the compiled resources back")
endif()
file(READ "${WORK_DIR}/readback.rc" back)

string(FIND "${back}" "1 14 /* RT_GROUP_ICON */" at)
expect("icon group 1" NOT at EQUAL -1)
string(FIND "${back}" "Has 11 elements" at)
expect("icon group with 11 images" NOT at EQUAL -1)
string(FIND "${back}" "1 24 /* RT_MANIFEST */" at)
expect("manifest resource 1" NOT at EQUAL -1)
set(ver "${PROJECT_VERSION_MAJOR}, ${PROJECT_VERSION_MINOR}, ${PROJECT_VERSION_PATCH}, 0")
string(FIND "${back}" "FILEVERSION ${ver}" at)
expect("FILEVERSION ${ver}" NOT at EQUAL -1)
string(FIND "${back}" "VALUE \"ProductVersion\", \"${PROJECT_VERSION}\"" at)
expect("ProductVersion ${PROJECT_VERSION}" NOT at EQUAL -1)
file(STRINGS "${SOURCE_DIR}/LICENSE" copyright REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX MATCH "VALUE \"LegalCopyright\", \"[^\"]*\"" legal "${back}")
expect("LegalCopyright is LICENSE's: ${legal}"
  legal STREQUAL "VALUE \"LegalCopyright\", \"${copyright}\"")

# ICONDIR: reserved, type 1, count; then 16-byte entries (width 0 = 256).
set(ico "${SOURCE_DIR}/packaging/windows/divediz.ico")
file(READ "${ico}" head LIMIT 182 HEX)
expect("divediz.ico is an icon file with 11 images" head MATCHES "^000001000b00")
set(sizes "")
foreach(i RANGE 10)
  math(EXPR off "(6 + 16 * ${i}) * 2")
  string(SUBSTRING "${head}" ${off} 2 w)
  math(EXPR off "${off} + 12")
  string(SUBSTRING "${head}" ${off} 2 bpp)
  math(EXPR w "0x${w}")
  if(w EQUAL 0)
    set(w 256)
  endif()
  math(EXPR bpp "0x${bpp}")
  string(APPEND sizes "${w}/${bpp} ")
endforeach()
expect("icon sizes/bits: ${sizes}" sizes STREQUAL "16/32 20/32 24/32 30/32 32/32 36/32 40/32 48/32 64/32 128/32 256/32 ")

# The 256 px image is stored as PNG, byte for byte the application's icon:
# a changed PNG without a rebuilt .ico shows up here (see make-ico.sh).
file(SIZE "${SOURCE_DIR}/app/icons/divediz-256.png" png_size)
file(SIZE "${ico}" ico_size)
math(EXPR png_offset "${ico_size} - ${png_size}")
file(READ "${ico}" tail OFFSET ${png_offset} HEX)
file(READ "${SOURCE_DIR}/app/icons/divediz-256.png" png HEX)
expect("256 px image equals app/icons/divediz-256.png" tail STREQUAL png)

# The Windows versions the manifest names are those Qt 6.4 runs on: 10 and
# 11 (one GUID for both), and no older one.
file(READ "${SOURCE_DIR}/packaging/windows/divediz.manifest" manifest)
string(REGEX MATCHALL "supportedOS Id=\"{[0-9a-f-]+}\"" supported "${manifest}")
expect("manifest supports Windows 10 and 11 only: ${supported}"
  supported STREQUAL "supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"")

if(failures)
  message(FATAL_ERROR "${failures} resource check(s) failed")
endif()
