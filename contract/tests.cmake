# The page contract in the test command (label contract): the sources, the permission manifests
# and the site authors' docs agree with contract/ipc.json, and the declarations type-check.
find_program(OV_PYTHON3 python3 REQUIRED)
add_test(NAME contract_agrees
         COMMAND "${OV_PYTHON3}" "${PROJECT_SOURCE_DIR}/contract/generate.py" --check)
set_tests_properties(contract_agrees PROPERTIES LABELS contract)
