# CMake generated Testfile for 
# Source directory: /work/wt-5/src
# Build directory: /work/wt-5/build/win64/src
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
