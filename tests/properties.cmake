# Read by ctest once the tests of qlncl_tests are known.  The Package
# tests look into the one package that the test "package" makes before
# them.  Every test that installs from the build tree runs alone: each
# install writes the tree's install_manifest.txt.
foreach(test IN LISTS qlncl_tests_TESTS)
  if(test MATCHES "^Package\\.")
    set_tests_properties("${test}" PROPERTIES FIXTURES_REQUIRED package)
  elseif(test MATCHES "^(PackageRefused|Install)\\.|^Completion\\.HighlighterNames$")
    set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK build_tree_install)
  endif()
endforeach()
