# The LV2 as LV2 hosts meet it: its bundle description read back with lilv, jalv reading its parameters,
# and a session with it in Ardour saved and reopened.
if (TARGET MoteKiln2_LV2)
    pkg_check_modules (MOTEKILN2_LILV REQUIRED IMPORTED_TARGET lilv-0)
    set (motekiln2_lv2_dir "${CMAKE_BINARY_DIR}/MoteKiln2_artefacts/$<CONFIG>/LV2")

    motekiln2_add_test (lv2_metadata_tests
        SOURCES Lv2MetadataTest.cpp
        LIBRARIES motekiln2_lv2_metadata PkgConfig::MOTEKILN2_LILV)
    add_dependencies (lv2_metadata_tests MoteKiln2_LV2)
    target_compile_definitions (lv2_metadata_tests PRIVATE
        MOTEKILN2_LV2_PATH="$<TARGET_FILE_DIR:MoteKiln2_LV2>"
        MOTEKILN2_LV2URI="${MOTEKILN2_LV2URI}")

    add_test (NAME Jalv.ListsEveryParameter
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/jalv_parameters.sh ${motekiln2_lv2_dir} ${MOTEKILN2_LV2URI})
    set_tests_properties (Jalv.ListsEveryParameter PROPERTIES TIMEOUT 60)

    # The same round trip as the VST3's (ardour/session_roundtrip.sh picks the format from the bundle).
    add_test (NAME Ardour.Lv2SessionRoundTrip
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ardour/session_roundtrip.sh $<TARGET_FILE_DIR:MoteKiln2_LV2>)
    set_tests_properties (Ardour.Lv2SessionRoundTrip PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 RUN_SERIAL TRUE)
endif ()
