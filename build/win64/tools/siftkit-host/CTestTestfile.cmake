# CMake generated Testfile for 
# Source directory: /work/main/tools/siftkit-host
# Build directory: /work/main/build/win64/tools/siftkit-host
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
