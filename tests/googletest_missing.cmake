# The one test of a build configured without GoogleTest: it fails, so that
# the test command never passes without having run the tests.
message(FATAL_ERROR "GoogleTest is not installed, so the tests were not built. Install it "
                    "(Debian: apt-get install libgtest-dev) and configure the build folder again.")
