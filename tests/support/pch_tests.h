#pragma once
#include "app/pch_core.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
