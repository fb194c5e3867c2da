from __future__ import annotations
import Live_Graph
import Mossgate
from datetime import datetime
import json as json
import os as os
import random as random
import time as time
import tkinter as tk
from tkinter import messagebox
__all__: list[str] = ['Corvane_Optimal_Base_Unit', 'Corvane_Percentage', 'Corvane_Simulator', 'Corvane_Strategy', 'Live_Graph', 'Mossgate', 'categories', 'datetime', 'json', 'messagebox', 'os', 'process_data', 'random', 'read_data_from_file', 'scan_n_numbers', 'scan_n_numbers_ftw', 'time', 'tk']
def Corvane_Optimal_Base_Unit(casino: object, table: object, currency: object, initial_balance: object, goal: object, max_loss: object, username: object) -> tuple:
    """
    The host's base unit with the best success percentage, and that percentage.
    """
def Corvane_Percentage(base_unit: object, initial_balance: object, goal: object, max_loss: object, username: object, already_checked: object) -> float:
    """
    Percentage of 1000 simulated runs that reach the goal.
    """
def Corvane_Simulator(base_unit: object, initial_balance: object, goal: object, max_loss: object) -> str:
    """
    Plays one simulated run against random spins; "yes" when it reaches the goal.
    """
def Corvane_Strategy(casino: object, table: object, currency: object, base_unit: object, initial_balance: object, goal: object, max_loss: object, number: object, to_addr: object, version: object, liveStats: object) -> object:
    """
    Plays one live run at the table until the goal, the loss limit or the table limit; number is 0 to read the options file, or [progression, center, scan_times, section mode, reset].
    """
def process_data(data: object, /) -> tuple:
    """
    The options tuple (progression, center, wait, section mode, reset).
    """
def read_data_from_file(file_path: object, /) -> object:
    """
    Decoded options from the options file, or None when the file is empty.
    """
def scan_n_numbers(casino: object, table: object, currency: object, balance: object, initial_balance: object, version: object, center: object, scan_times: object, categories: object, just_start: object) -> object:
    """
    Follows the spins until scan_times consecutive results missed the section of center.
    """
def scan_n_numbers_ftw(casino: object, table: object, currency: object, balance: object, initial_balance: object, version: object, scan_times: object, categories: object, just_start: object) -> object:
    """
    Follows the spins until scan_times consecutive results missed the section around their predecessor; returns the newest result.
    """
categories: dict = {0: [7, 28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21, 2], 1: [23, 10, 5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18], 2: [0, 32, 15, 19, 4, 21, 2, 25, 17, 34, 6, 27, 13], 3: [18, 29, 7, 28, 12, 35, 3, 26, 0, 32, 15, 19, 4], 4: [3, 26, 0, 32, 15, 19, 4, 21, 2, 25, 17, 34, 6], 5: [36, 11, 30, 8, 23, 10, 5, 24, 16, 33, 1, 20, 14], 6: [4, 21, 2, 25, 17, 34, 6, 27, 13, 36, 11, 30, 8], 7: [14, 31, 9, 22, 18, 29, 7, 28, 12, 35, 3, 26, 0], 8: [6, 27, 13, 36, 11, 30, 8, 23, 10, 5, 24, 16, 33], 9: [16, 33, 1, 20, 14, 31, 9, 22, 18, 29, 7, 28, 12], 10: [13, 36, 11, 30, 8, 23, 10, 5, 24, 16, 33, 1, 20], 11: [17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10, 5, 24], 12: [9, 22, 18, 29, 7, 28, 12, 35, 3, 26, 0, 32, 15], 13: [2, 25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10], 14: [5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18, 29, 7], 15: [12, 35, 3, 26, 0, 32, 15, 19, 4, 21, 2, 25, 17], 16: [30, 8, 23, 10, 5, 24, 16, 33, 1, 20, 14, 31, 9], 17: [15, 19, 4, 21, 2, 25, 17, 34, 6, 27, 13, 36, 11], 18: [1, 20, 14, 31, 9, 22, 18, 29, 7, 28, 12, 35, 3], 19: [35, 3, 26, 0, 32, 15, 19, 4, 21, 2, 25, 17, 34], 20: [10, 5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18, 29], 21: [26, 0, 32, 15, 19, 4, 21, 2, 25, 17, 34, 6, 27], 22: [33, 1, 20, 14, 31, 9, 22, 18, 29, 7, 28, 12, 35], 23: [27, 13, 36, 11, 30, 8, 23, 10, 5, 24, 16, 33, 1], 24: [11, 30, 8, 23, 10, 5, 24, 16, 33, 1, 20, 14, 31], 25: [32, 15, 19, 4, 21, 2, 25, 17, 34, 6, 27, 13, 36], 26: [29, 7, 28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21], 27: [21, 2, 25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23], 28: [31, 9, 22, 18, 29, 7, 28, 12, 35, 3, 26, 0, 32], 29: [20, 14, 31, 9, 22, 18, 29, 7, 28, 12, 35, 3, 26], 30: [34, 6, 27, 13, 36, 11, 30, 8, 23, 10, 5, 24, 16], 31: [24, 16, 33, 1, 20, 14, 31, 9, 22, 18, 29, 7, 28], 32: [28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21, 2, 25], 33: [8, 23, 10, 5, 24, 16, 33, 1, 20, 14, 31, 9, 22], 34: [19, 4, 21, 2, 25, 17, 34, 6, 27, 13, 36, 11, 30], 35: [22, 18, 29, 7, 28, 12, 35, 3, 26, 0, 32, 15, 19], 36: [25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10, 5]}
