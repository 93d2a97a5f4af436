# CMake generated Testfile for 
# Source directory: /work/wt-5/tools/siftkit-host
# Build directory: /work/wt-5/build/linux/tools/siftkit-host
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
