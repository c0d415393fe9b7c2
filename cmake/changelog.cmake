# packaging/changelog, in Debian's format, is the one release history: the .deb carries it as it
# is, and these functions turn it into what the other places need (the release date, the AppStream
# <releases>, the .rpm's %changelog).
#
# An entry:
#   orvanel (0.3.3) stable; urgency=medium
#   <blank>
#     * A change, which may go on
#       over several lines.
#   <blank>
#    -- Name <mail>  Mon, 14 Dec 2026 12:00:00 +0000

# The entries of `changelog`, newest first, into <out_var>_COUNT and, for each index i,
# <out_var>_<i>_VERSION, _DATE (YYYY-MM-DD), _RPM_DATE ("Mon Dec 14 2026"), _AUTHOR and _CHANGES
# (a list: one item per "*" line, its continuation lines joined with spaces).
function(ov_read_changelog changelog out_var)
    # One list item per line; a ";" in the text is kept aside from the list's separators.
    file(READ "${changelog}" text)
    string(REPLACE ";" "@OV_SEMICOLON@" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    set(count 0)
    set(changes "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^orvanel \\(([^)]+)\\)")
            set(version "${CMAKE_MATCH_1}")
            set(changes "")
        elseif(line MATCHES "^  \\* (.*)$")
            list(APPEND changes "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^    +(.*)$" AND changes)
            list(POP_BACK changes last)
            list(APPEND changes "${last} ${CMAKE_MATCH_1}")
        elseif(line MATCHES "^ -- (.*[^ ])  ([A-Z][a-z][a-z]), ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
            if(NOT DEFINED version)
                message(FATAL_ERROR "${changelog}: a trailer line before any entry")
            endif()
            set(author "${CMAKE_MATCH_1}")
            set(weekday "${CMAKE_MATCH_2}")
            set(day "${CMAKE_MATCH_3}")
            set(month_name "${CMAKE_MATCH_4}")
            set(year "${CMAKE_MATCH_5}")
            list(FIND months "${month_name}" month)
            if(month EQUAL -1)
                message(FATAL_ERROR "${changelog}: the entry ${version} has an unknown month ${month_name}")
            endif()
            math(EXPR month "${month} + 1")
            foreach(part day month)
                string(LENGTH "${${part}}" length)
                if(length EQUAL 1)
                    set(${part} "0${${part}}")
                endif()
            endforeach()
            set(prefix "${out_var}_${count}")
            set(${prefix}_VERSION "${version}" PARENT_SCOPE)
            set(${prefix}_DATE "${year}-${month}-${day}" PARENT_SCOPE)
            set(${prefix}_RPM_DATE "${weekday} ${month_name} ${day} ${year}" PARENT_SCOPE)
            set(${prefix}_AUTHOR "${author}" PARENT_SCOPE)
            set(${prefix}_CHANGES "${changes}" PARENT_SCOPE)
            math(EXPR count "${count} + 1")
            unset(version)
        endif()
    endforeach()
    if(count EQUAL 0)
        message(FATAL_ERROR "${changelog} has no complete entry \"orvanel (VERSION) ...\"")
    endif()
    set(${out_var}_COUNT ${count} PARENT_SCOPE)
endfunction()

function(ov_xml_escaped text out_var)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# The AppStream <release> elements of the entries read by ov_read_changelog (prefix `log`), each
# with its changes as the description.
function(ov_appstream_releases log out_var)
    set(xml "")
    math(EXPR last "${${log}_COUNT} - 1")
    foreach(i RANGE ${last})
        string(APPEND xml "    <release version=\"${${log}_${i}_VERSION}\" date=\"${${log}_${i}_DATE}\">\n"
                          "      <description>\n        <ul>\n")
        foreach(change IN LISTS ${log}_${i}_CHANGES)
            string(REPLACE "@OV_SEMICOLON@" ";" change "${change}")
            ov_xml_escaped("${change}" change)
            string(APPEND xml "          <li>${change}</li>\n")
        endforeach()
        string(APPEND xml "        </ul>\n      </description>\n    </release>\n")
    endforeach()
    string(REGEX REPLACE "\n$" "" xml "${xml}")
    set(${out_var} "${xml}" PARENT_SCOPE)
endfunction()

# The .rpm's %changelog text: "* Mon Dec 14 2026 Name <mail> - VERSION-RELEASE", then the changes.
function(ov_rpm_changelog log release out_var)
    set(text "")
    math(EXPR last "${${log}_COUNT} - 1")
    foreach(i RANGE ${last})
        string(APPEND text "* ${${log}_${i}_RPM_DATE} ${${log}_${i}_AUTHOR} - "
                           "${${log}_${i}_VERSION}-${release}\n")
        foreach(change IN LISTS ${log}_${i}_CHANGES)
            string(REPLACE "@OV_SEMICOLON@" ";" change "${change}")
            # rpmbuild expands macros in the changelog too.
            string(REPLACE "%" "%%" change "${change}")
            string(APPEND text "- ${change}\n")
        endforeach()
        string(APPEND text "\n")
    endforeach()
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
