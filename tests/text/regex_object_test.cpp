#include "text/regex_object.h"

#include <gtest/gtest.h>
