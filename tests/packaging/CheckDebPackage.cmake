# Checks the Debian packages cpack made (test package_deb_build): their names,
# control fields, file lists and modes, and that they carry the built files,
# stripped the way the install strips them.
#
# Inputs: WORK_DIR, DEB_ARCH, VERSION, GLIBC, STRIP, RENDER (the built quessa-render, empty
# when the tree has none), DELIVERABLES (every edition's built library or bundle folder with
# the path it is installed as, "built=installed", separated by "|"), RELEASED (the installed
# names as released, "|" between them: each must be in the package), CHANGELOG.
cmake_minimum_required(VERSION 3.25)
separate_arguments(strip_library_args UNIX_COMMAND "${STRIP_LIBRARY_ARGS}")

# fail(<text>...): stops with the message.
function(fail)
    string(CONCAT text ${ARGN})
    message(FATAL_ERROR "${text}")
endfunction()

# check_fields(<deb> <field>=<regex>...): each control field matches its regex.
function(check_fields deb)
    foreach(field_regex ${ARGN})
        string(FIND "${field_regex}" "=" split)
        string(SUBSTRING "${field_regex}" 0 ${split} field)
        math(EXPR start "${split} + 1")
        string(SUBSTRING "${field_regex}" ${start} -1 regex)
        execute_process(COMMAND dpkg-deb --field ${deb} ${field}
            OUTPUT_VARIABLE got OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0 OR NOT got MATCHES "^${regex}$")
            fail("${deb}: field ${field} is '${got}', expected to match '${regex}'")
        endif()
    endforeach()
endfunction()

# check_files(<deb> <root> <mode>:<path>...): the package holds exactly these
# files (folders aside), with these modes, and is unpacked into <root>.
function(check_files deb root)
    execute_process(COMMAND dpkg-deb --contents ${deb} OUTPUT_VARIABLE contents RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        fail("dpkg-deb --contents failed on ${deb}")
    endif()
    string(REGEX MATCHALL "\n-[^\n]*" lines "\n${contents}")
    set(got "")
    foreach(line ${lines})
        string(REGEX REPLACE "^\n(-[rwx-]+) .* \\./(.*)$" "\\1:/\\2" entry "${line}")
        list(APPEND got "${entry}")
    endforeach()
    list(SORT got)
    set(want ${ARGN})
    list(SORT want)
    if(NOT got STREQUAL want)
        string(REPLACE ";" "\n  " got "${got}")
        string(REPLACE ";" "\n  " want "${want}")
        fail("${deb} holds\n  ${got}\nexpected\n  ${want}\n${contents}")
    endif()
    execute_process(COMMAND dpkg-deb -x ${deb} ${root} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        fail("dpkg-deb -x failed on ${deb}")
    endif()
endfunction()

# check_stripped_copy(<packaged> <built> <strip arguments>...): the packaged
# file is the built one, stripped with these arguments.
function(check_stripped_copy packaged built)
    get_filename_component(name ${built} NAME)
    set(copy ${WORK_DIR}/stripped/${name})
    file(MAKE_DIRECTORY ${WORK_DIR}/stripped)
    file(COPY_FILE ${built} ${copy})
    execute_process(COMMAND ${STRIP} ${ARGN} ${copy} RESULT_VARIABLE rc)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${copy} ${packaged}
        RESULT_VARIABLE differ)
    if(NOT rc EQUAL 0 OR NOT differ EQUAL 0)
        fail("${packaged} is not ${built} stripped with '${STRIP} ${ARGN}'")
    endif()
endfunction()

# The packages: quessa always, quessa-render with the renderer.
set(quessa_deb ${WORK_DIR}/packages/quessa_${VERSION}_${DEB_ARCH}.deb)
set(render_deb ${WORK_DIR}/packages/quessa-render_${VERSION}_${DEB_ARCH}.deb)
set(expected_debs ${quessa_deb})
if(RENDER)
    list(APPEND expected_debs ${render_deb})
endif()
file(GLOB debs ${WORK_DIR}/packages/*.deb)
list(SORT debs)
list(SORT expected_debs)
if(NOT debs STREQUAL expected_debs)
    fail("cpack made '${debs}', expected '${expected_debs}'")
endif()

# Every package: the project's changelog names this version in its newest entry.
file(STRINGS ${CHANGELOG} changelog_top LIMIT_COUNT 1)
string(REPLACE "." "\\." version_regex ${VERSION})
if(NOT changelog_top MATCHES "^quessa \\(${version_regex}\\) ")
    fail("the newest entry of ${CHANGELOG} is '${changelog_top}', not version ${VERSION}")
endif()
# Each description starts with the package's own synopsis (CPack would put the
# project's summary in front of it as a second one).
set(common_fields "Version=${version_regex}" "Architecture=${DEB_ARCH}" "Section=sound"
    "Priority=optional" "Maintainer=[^<]+ <[^>]+@[^>]+>")

# quessa: every edition's deliverable, the documents.
check_fields(${quessa_deb} "Package=quessa" ${common_fields}
    "Depends=libc6 \\(>= ${GLIBC}\\)"
    "Description=de-esser audio effect plug-in \\(VST 2\\.x, LV2, VST 3 and CLAP\\)\n .+")
set(root ${WORK_DIR}/root-quessa)
set(files "-rw-r--r--:/usr/share/doc/quessa/copyright"
    "-rw-r--r--:/usr/share/doc/quessa/changelog.gz")
string(REPLACE "|" ";" deliverables "${DELIVERABLES}")
string(REPLACE "|" ";" released "${RELEASED}")
set(installed_names "")
foreach(deliverable IN LISTS deliverables)
    string(REGEX REPLACE "=.*" "" built "${deliverable}")
    string(REGEX REPLACE ".*=" "" installed "${deliverable}")
    list(APPEND installed_names ${installed})
    if(NOT IS_DIRECTORY ${built})
        list(APPEND files "-rw-r--r--:${installed}")
        continue()
    endif()
    # A bundle: the folder as it is in the build tree, libraries stripped.
    file(GLOB_RECURSE bundle_files RELATIVE ${built} ${built}/*)
    if(NOT bundle_files MATCHES "\\.so(;|$)")
        fail("the bundle ${built} has no library: ${bundle_files}")
    endif()
    if(installed MATCHES "\\.lv2$" AND NOT "manifest.ttl" IN_LIST bundle_files)
        fail("the LV2 bundle ${built} has no manifest.ttl: ${bundle_files}")
    endif()
    foreach(f ${bundle_files})
        list(APPEND files "-rw-r--r--:${installed}/${f}")
    endforeach()
endforeach()
foreach(name IN LISTS released)
    if(NOT name IN_LIST installed_names)
        fail("the package does not install ${name}, a released name: it installs ${installed_names}")
    endif()
endforeach()
check_files(${quessa_deb} ${root} ${files})
foreach(deliverable IN LISTS deliverables)
    string(REGEX REPLACE "=.*" "" built "${deliverable}")
    string(REGEX REPLACE ".*=" "" installed "${deliverable}")
    if(NOT IS_DIRECTORY ${built})
        check_stripped_copy(${root}${installed} ${built} ${strip_library_args})
        continue()
    endif()
    file(GLOB_RECURSE bundle_files RELATIVE ${built} ${built}/*)
    foreach(f ${bundle_files})
        if(f MATCHES "\\.so$")
            check_stripped_copy(${root}${installed}/${f} ${built}/${f} ${strip_library_args})
        else()
            execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${built}/${f}
                ${root}${installed}/${f} RESULT_VARIABLE differ)
            if(NOT differ EQUAL 0)
                fail("the packaged ${installed}/${f} differs from ${built}/${f}")
            endif()
        endif()
    endforeach()
endforeach()
message(STATUS "quessa: ok")

# quessa-render: the program (dependencies from dpkg-shlibdeps), its manual
# page, the documents.
if(RENDER)
    check_fields(${render_deb} "Package=quessa-render" "Source=quessa" ${common_fields}
        "Recommends=quessa"
        "Description=offline renderer for the Quessa de-esser [^\n]+\n .+"
        "Depends=(.*, )?libc6 \\(>= [0-9.]+\\)(, .*)?"
        "Depends=(.*, )?libsndfile1 \\(>= [0-9.]+\\)(, .*)?"
        "Depends=(.*, )?libkissfft-float131 \\(>= [^)]+\\)(, .*)?"
        "Depends=(.*, )?libpng16-16 \\(>= [^)]+\\)(, .*)?"
        "Depends=(.*, )?libstdc\\+\\+6 \\(>= [0-9.]+\\)(, .*)?")
    set(root ${WORK_DIR}/root-render)
    check_files(${render_deb} ${root}
        "-rwxr-xr-x:/usr/bin/quessa-render"
        "-rw-r--r--:/usr/share/man/man1/quessa-render.1.gz"
        "-rw-r--r--:/usr/share/doc/quessa-render/copyright"
        "-rw-r--r--:/usr/share/doc/quessa-render/changelog.gz")
    check_stripped_copy(${root}/usr/bin/quessa-render ${RENDER})
    message(STATUS "quessa-render: ok")
endif()
