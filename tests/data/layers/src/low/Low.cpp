/*
 * Defines Low as the sum of High and Side, declared in two other folders.
 */
#include "low/Low.h"

#include "high/High.h"
#include "side/Side.h"

int Low() { return High() + Side(); }
