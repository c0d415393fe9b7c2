# Read by cpack when it packs (CPACK_PROJECT_CONFIG_FILE). CPack 3.25's RPM generator asks rpm
# whether weak dependencies (Suggests) are supported through RPM_EXECUTABLE, which it never
# sets itself, and so drops them: name it.
find_program(RPM_EXECUTABLE rpm)
