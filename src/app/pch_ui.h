#pragma once
#include "app/pch_core.h"
#include <QApplication>
#include <QWidget>
