"""What the commands share: the parser and argument types, the run a command's figures are
for with its defaults, and the helpers of the offline and page-folder commands."""
