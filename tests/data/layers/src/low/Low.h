/*
 * Declares Low, included by both high/High.h and Low.cpp.
 */
#pragma once
int Low();
