# The page contract in the test command (label contract): the sources, the permission manifests
# and the site authors' docs agree with contract/ipc.json, and the declarations type-check.
# The command tables come from the program's own tables, printed by ov_command_tables.
find_program(OV_PYTHON3 python3 REQUIRED)
add_executable(ov_command_tables "${PROJECT_SOURCE_DIR}/contract/command_tables.cpp")
target_link_libraries(ov_command_tables PRIVATE orvanel_shell_facilities_core)
set_target_properties(ov_command_tables PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/contract")
add_test(NAME contract_agrees
         COMMAND "${OV_PYTHON3}" "${PROJECT_SOURCE_DIR}/contract/generate.py" --check
                 --tables "$<TARGET_FILE:ov_command_tables>")
set_tests_properties(contract_agrees PROPERTIES LABELS contract)

# The declarations under tsc --strict: usage.ts calls every command as the docs show and must
# compile; each line of mistakes.ts marked @ts-expect-error must fail to compile. TypeScript comes
# from package-lock.json (scripts/setup runs npm ci).
add_test(NAME contract_types
         COMMAND "${PROJECT_SOURCE_DIR}/node_modules/.bin/tsc" -p
                 "${PROJECT_SOURCE_DIR}/contract/typecheck/tsconfig.json")
set_tests_properties(contract_types PROPERTIES LABELS contract)

# The stand-in and the helper against the contract, in node (docs/orvanel-standin.js,
# docs/orvanel-client.js): every command, every text, the events of long jobs.
find_program(OV_NODE node REQUIRED)
add_test(NAME contract_standin
         COMMAND "${OV_NODE}" --test "${PROJECT_SOURCE_DIR}/contract/standin.test.mjs")
set_tests_properties(contract_standin PROPERTIES LABELS contract)

# The page script and the bridge as the program builds them, run in node beside the stand-in
# (they refuse the same calls with the same words, and __ovIpc stays frozen), and every script
# of the repository through node --check.
add_executable(ov_page_scripts "${PROJECT_SOURCE_DIR}/contract/page_scripts.cpp")
target_link_libraries(ov_page_scripts PRIVATE orvanel_shell_facilities_core)
set_target_properties(ov_page_scripts PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/contract")
add_test(NAME contract_page_script
         COMMAND "${OV_NODE}" --test "${PROJECT_SOURCE_DIR}/contract/page_script.test.mjs")
set_tests_properties(contract_page_script PROPERTIES LABELS contract
                     ENVIRONMENT "OV_PAGE_SCRIPTS=$<TARGET_FILE:ov_page_scripts>")

# The site authors' package: npm pack of docs/, installed into a scratch project, type-checked
# under moduleResolution bundler, node16 and nodenext, and run in node.
add_test(NAME contract_package COMMAND "${PROJECT_SOURCE_DIR}/contract/package/run")
set_tests_properties(contract_package PROPERTIES LABELS contract)
